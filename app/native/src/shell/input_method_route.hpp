#pragma once

// How the input method in use hands a key on, and so how the shell learns that a key it handed
// a web view has got past the input method to the page.
//
// - Direct: GTK's own (and the Wayland compositor's text input): the key is answered while it is
//   handed on, before the view returns.
// - Marked: IBus and Fcitx take a key to ask their daemon, mark it taken, and post it again,
//   marked passed on, when the daemon leaves it to the page; text their engine makes of keys comes
//   as the input context's commit and preedit signals. A key marked passed on goes by them at once.
// - Forwarding: XIM sends every key to its server, which sends back a copy of each key it leaves
//   to the page, in order, with nothing to mark it; what its server makes of keys comes as a
//   commit. The copy goes by the input method unasked.
// - Unknown: a module the shell knows nothing of. What it does with a key cannot be followed, so
//   the shell holds nothing behind keys: the program takes every key and click as GTK hands them.

#include <string>
#include <string_view>

namespace veltrane {

enum class InputMethodRoute { Direct, Marked, Forwarding, Unknown };

// The route of GTK's input method module with this context id ("ibus", "xim", ...).
InputMethodRoute input_method_route(std::string_view module_id);

// The id of the module GTK picks now for a new text field: the user's setting, the environment,
// the locale. The empty text when it cannot tell.
std::string current_input_method_module();

} // namespace veltrane
