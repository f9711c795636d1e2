#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The user's mail program, reached through xdg-email: a message with the listing attached, or a message
// to the support mailbox the program ini names. The program is present when xdg-email is found on the search
// path.
class CAmMailSystem {
public:
    // The path of xdg-email in the given folders (the PATH folders when none are given); empty when absent.
    static QString FindProgram(const QStringList& folders = {});

    // The arguments of a message with one attachment.
    static QStringList ListingArguments(const QString& attachment, const QString& subject);
    // The arguments of a message to the support mailbox.
    static QStringList SupportArguments(const QString& mailbox);

    // A new private folder holding an empty file named "Listing" + extension, so the attachment reaches
    // the recipient under that name. The folder goes into base, by default the program's private temporary
    // folder (removed when the program ends). Empty with errorText set on failure.
    static QString CreateMailFile(const QString& extension, QString* errorText = nullptr,
                                  const QString& base = QString());
    // Removes a file that CreateMailFile made, and its folder.
    static void RemoveMailFile(const QString& path);

    // Starts the mail program; done(true) when it ended normally with status 0, done(false) when it could
    // not start or reported a failure. The process lives under context.
    static void Start(const QString& program, const QStringList& arguments, QObject* context,
                      std::function<void(bool ok)> done);
};
