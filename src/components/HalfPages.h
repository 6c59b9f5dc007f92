#pragma once

// The pages of the window's two halves. Plain enums with no widget behind them, so that the
// logic of a command (which half shows what) can be tested without a window.

/// The pages of the left half: the left file pane, the search page, the network scan page.
enum class TLeftPage { Files, Search, Scan };

/// The pages of the right half: the right file pane, the quick viewer, the FTP page.
enum class TRightPage { Files, Viewer, Ftp };
