#pragma once

/** What the release information says about the running version. The values are stable: listeners
    receive them as plain ints.
*/
enum class UpdateStatus : int
{
    none = 0,      ///< no notice: up to date, or nothing known yet
    available = 1, ///< a newer version exists
    required = 2   ///< the running version is below the lowest supported one
};
