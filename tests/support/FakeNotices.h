#pragma once

#include "desktop/RunReports.h"

#include <string>
#include <vector>

namespace corvina::testing {

// The notification area's icon as the runs report to it: every tool tip set
// and every notification, in order.
class FakeNotices final : public desktop::Notices {
public:
    void SetToolTip(const std::string& text) override { toolTips.push_back(text); }
    void Notify(const std::string& title, const std::string& text) override {
        notifications.push_back(title + ": " + text);
    }

    std::vector<std::string> toolTips;
    std::vector<std::string> notifications;
};

}  // namespace corvina::testing
