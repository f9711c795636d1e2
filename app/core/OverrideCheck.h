#pragma once

#include <QString>

// Checks one -c pair against the option table and the configuration's named keys. Empty when the key
// names an option control or configuration key and the value is one that control can hold; otherwise
// the message that says why not. An empty value is always accepted (it leaves a control as it is).
QString CheckOverride(const QString& key, const QString& value);
