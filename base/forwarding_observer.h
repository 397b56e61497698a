// An Observer that passes every report on to another one; a subclass overrides only the
// reports it adds something to.
#pragma once

#include "base/observer.h"

namespace vorthal {

class ForwardingObserver : public Observer {
public:
    explicit ForwardingObserver(Observer& inner) : inner_(inner) {}

    void AppendLog(LogPane pane, const std::string& line) override { inner_.AppendLog(pane, line); }
    void ClearLog(LogPane pane) override { inner_.ClearLog(pane); }
    void SetGauge(int percent) override { inner_.SetGauge(percent); }
    void SetStatus(const std::string& text) override { inner_.SetStatus(text); }
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        inner_.ShowMessage(title, text, icon);
    }
    bool AskYesNo(const std::string& title, const std::string& question) override {
        return inner_.AskYesNo(title, question);
    }

protected:
    Observer& Inner() { return inner_; }

private:
    Observer& inner_;
};

} // namespace vorthal
