#pragma once

/// Process-wide signal set-up, done once at start-up before any window.
///
/// A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead of ending the
/// program with SIGXFSZ, so a copy reports it and the partial target is cleaned up.
void IgnoreFileSizeSignal();
