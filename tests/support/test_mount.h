#pragma once

#include <QByteArray>
#include <QString>

// A file system mounted in a folder (made when missing) for one test, detached however the test ends;
// mounted is false where the test may not mount (errno tells why).
struct CTestMount {
    CTestMount(const QString& where, const char* type, const char* data = nullptr);
    ~CTestMount();
    CTestMount(const CTestMount&) = delete;
    CTestMount& operator=(const CTestMount&) = delete;

    QByteArray path;
    bool mounted = false;
};
