// An Observer that keeps the log lines and messages of a piece of work, to be said later: the
// build reads fragments in the order they lie on the source and says what it met with each in
// the order of the file. The gauge, the status and questions go on at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/forwarding_observer.h"

namespace vorthal {

class DeferredObserver final : public ForwardingObserver {
  public:
    using ForwardingObserver::ForwardingObserver;

    void AppendLog(LogPane pane, const std::string& line) override {
        kept_.push_back([pane, line](Observer& observer) { observer.AppendLog(pane, line); });
    }
    void ClearLog(LogPane pane) override {
        kept_.push_back([pane](Observer& observer) { observer.ClearLog(pane); });
    }
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        kept_.push_back([title, text, icon](Observer& observer) { observer.ShowMessage(title, text, icon); });
    }

    // Passes on what was kept, in the order it came, and forgets it.
    void Say() {
        for (const std::function<void(Observer&)>& report : kept_)
            report(Inner());
        kept_.clear();
    }

  private:
    std::vector<std::function<void(Observer&)>> kept_;
};

} // namespace vorthal
