#pragma once

#include <QString>

// Texts of this layer that can reach the user, such as the reason a path could not be opened. The layers above
// install the lookup that gives them in the user's language; without one, and for a key it does not know, the
// English text stands.
namespace hx {

// Answers the text of the key, or an empty text when it has none. Called from any thread.
using UserTextLookup = QString (*)(const QString& key);

void setUserTextLookup(UserTextLookup lookup);
QString userText(const char* key, const char* english);

} // namespace hx
