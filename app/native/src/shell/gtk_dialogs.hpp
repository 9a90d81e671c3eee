#pragma once

// The dialog service on GTK.

#include "commands/desktop.hpp"

namespace veltrane {

// A message box with any row of buttons. Enter presses `default_button`; Escape and the close
// box answer none.
struct MessageBoxRequest {
    std::string title;
    std::string text;
    MessageKind kind = MessageKind::Info;
    std::vector<std::string> buttons; // labels, in order; "_" marks a mnemonic
    std::size_t default_button = 0;
};

// The index of the pressed button, or none.
using ButtonCompletion = std::function<void(std::optional<std::size_t> pressed)>;

class GtkDialogService final : public DialogService {
public:
    void show_open_dialog(OpenDialogRequest request, PathCompletion done) override;
    void show_save_dialog(SaveDialogRequest request, PathCompletion done) override;
    void show_message_dialog(MessageDialogRequest request, ChoiceCompletion done) override;
    void show_message_box(MessageBoxRequest request, ButtonCompletion done);
};

} // namespace veltrane
