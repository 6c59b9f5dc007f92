#pragma once

// The main() of a test program whose cases run inside the test network namespace.

#include "smb/SmbFixture.h"

#include <QTest>

namespace SmbFixture {

/// main() of a test that runs inside the namespace \a label names: TApp is its application.
template <class TApp, class TTest> int NetnsTestMain(int argc, char **argv, const char *label)
{
    const int code = RunInNetns(argc, argv, label);
    if (code >= 0)
        return code;
    TApp app(argc, argv);
    TTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace SmbFixture
