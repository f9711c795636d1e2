#pragma once

#include <QString>

// Checks one -c pair against the option table and the configuration's named keys. Empty when the key
// names an option control or configuration key and the value is one that control can hold; otherwise
// the message that says why not, naming the pair as given (hasEquals: with its "="). An empty value (also
// a key without "=") is accepted only where it changes something: an edit's text, not a box's state.
QString CheckOverride(const QString& key, const QString& value, bool hasEquals = true);
