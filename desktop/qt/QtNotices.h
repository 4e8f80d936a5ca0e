#pragma once

#include "desktop/RunReports.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <string>

class QSystemTrayIcon;

namespace corvina::desktop {

// The runs' tool tip and notifications on the program's icon. A notification
// goes to the desktop's notification service (org.freedesktop.Notifications
// on the session bus), so that its Do Not Disturb, history and placement
// apply; where none answers, Qt draws its balloon by the icon.
class QtNotices final : public QObject, public Notices {
public:
    explicit QtNotices(QSystemTrayIcon& icon, const QDBusConnection& bus = QDBusConnection::sessionBus());

    void SetToolTip(const std::string& text) override;
    void Notify(const std::string& title, const std::string& text) override;

    // The program's icon by its name in the icon theme, as its menu entry has it.
    static constexpr const char* kIconName = "corvina";
    static constexpr int kBalloonMs = 15000;
    // A service that takes longer than this to answer is taken for none.
    static constexpr int kServiceWaitMs = 5000;

private:
    // Asks the service whether it reads markup in a body, then notifies.
    void AskCapabilities(const QString& title, const QString& text);
    // markup: the service reads markup in the body, so the text goes escaped.
    void SendNotify(const QString& title, const QString& text, bool markup);
    void ShowBalloon(const QString& title, const QString& text);

    QSystemTrayIcon& icon_;
    QDBusConnection bus_;
};

}  // namespace corvina::desktop
