#pragma once

// The names of the notifications the editors exchange with a grammar checker outside
// the program, on the default NotificationCenter. The strings are the
// notifications' own names and stay exactly as they are.

// From the grammar checker: its results are fresh.
inline constexpr char LT_Results_Refreshed[] = "LT_Results_Refreshed";
// Our answer, on the next small edit: the results are out of date.
inline constexpr char ClearLTResults[] = "ClearLTResults";
