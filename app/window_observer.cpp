/*
 * Implements the worker's observer for the main window by running each report or question on the
 * form's thread through CallOnThreadOf, with strings turned from UTF-8 into QString there.
 */
#include "app/window_observer.h"

#include <utility>

#include "app/keep_alive.h"
#include "app/main_window.h"

namespace vorthal {
namespace {

// Reads the bytes as UTF-8.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

template <typename Work> void WindowObserver::OnInterfaceThread(Work&& work) {
    CallOnThreadOf(form_, std::forward<Work>(work));
}

void WindowObserver::AppendLog(LogPane pane, const std::string& line) {
    OnInterfaceThread([&] { form_.AppendLog(pane, Text(line)); });
}

void WindowObserver::ClearLog(LogPane pane) {
    OnInterfaceThread([&] { form_.ClearLog(pane); });
}

void WindowObserver::SetGauge(int percent) {
    OnInterfaceThread([&] { form_.SetGauge(percent); });
}

void WindowObserver::SetStatus(const std::string& text) {
    OnInterfaceThread([&] { form_.SetStatus(Text(text)); });
}

void WindowObserver::ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) {
    OnInterfaceThread([&] { dialogs_.ShowMessage(Text(title), Text(text), icon); });
}

bool WindowObserver::AskYesNo(const std::string& title, const std::string& question) {
    bool yes = false;
    // The answer comes back through yes, captured by reference and read once OnInterfaceThread
    // returns.
    OnInterfaceThread([&] { yes = dialogs_.Ask(Text(title), Text(question)); });
    return yes;
}

} // namespace vorthal
