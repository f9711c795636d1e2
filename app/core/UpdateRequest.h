#pragma once

#include <QString>

#include <functional>

class QObject;
class QUrl;

// The update check's request lives in a module of its own (update/), with the network libraries it needs:
// only a check loads them.
namespace UpdateRequest {

// The answer text: the server's text, a failure's reason, or empty when there is no usable answer.
using Done = std::function<void(const QString& answer)>;
// Sends the check's GET request under parent. done gets the answer once, on this thread; deleting the
// returned object first drops the request, which then answers nothing.
using StartFunction = QObject* (*)(const QUrl& url, QObject* parent, const Done& done);
inline constexpr char kEntryPoint[] = "AmStartUpdateRequest";

QString FileName();
// The module's entry point, loaded on the first call; null (reason in *error) when it cannot be loaded.
StartFunction Load(QString* error = nullptr);

} // namespace UpdateRequest
