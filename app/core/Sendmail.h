#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Hands a message to the system's mail transport: sendmail -t -oi, started with an argument list, the
// message on its standard input. The recipients come from the message's headers, never from arguments.
class CAmSendmail {
public:
    // sendmail on the search path, else in /usr/sbin or /usr/lib; empty when there is none.
    static QString FindProgram();
    static QStringList Arguments() { return {QStringLiteral("-t"), QStringLiteral("-oi")}; }

    // Runs sendmail and waits for it (at most timeoutMs). False with errorText set when it is missing,
    // cannot start, does not end in time or ends with a status other than 0.
    static bool Send(const QByteArray& message, QString* errorText = nullptr, int timeoutMs = 120000);
};
