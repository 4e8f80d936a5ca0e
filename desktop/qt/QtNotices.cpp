/*
 * Sends a notification in steps, each begun by the answer to the one before: ask the service what
 * it can do, then send the text escaped or plain to suit. An error at either step, or a bus that
 * is not connected, leads to the tray icon's balloon instead. The lambdas keep copies of title and
 * text, as Notify has returned by the time an answer comes, and the answers need a running event
 * loop.
 */
#include "desktop/qt/QtNotices.h"

#include "desktop/Desktop.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace corvina::desktop {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

QtNotices::QtNotices(QSystemTrayIcon& icon, const QDBusConnection& bus) : icon_(icon), bus_(bus) {}

void QtNotices::SetToolTip(const std::string& text) {
    icon_.setToolTip(QString::fromStdString(text));
}

void QtNotices::Notify(const std::string& title, const std::string& text) {
    const QString qtitle = QString::fromStdString(title), qtext = QString::fromStdString(text);
    if (!bus_.isConnected()) {
        ShowBalloon(qtitle, qtext);
        return;
    }
    AskCapabilities(qtitle, qtext);
}

void QtNotices::AskCapabilities(const QString& title, const QString& text) {
    // Every call is answered later, so that a slow service never holds up
    // the window; no answer, or an error, is no service.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // The watcher is this object's child and `this` is the connection's context too, so an answer
    // still due when the object is destroyed is dropped.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kServiceWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, text](QDBusPendingCallWatcher* call) {
        // Not a plain delete: the watcher is emitting the signal that runs this.
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            ShowBalloon(title, text);
            return;
        }
        // The text quotes titles typed or read from tags: a service that
        // reads markup gets it escaped, so that it shows as written.
        SendNotify(title, text, reply.value().contains(QStringLiteral("body-markup")));
    });
}

void QtNotices::SendNotify(const QString& title, const QString& text, bool markup) {
    const QString body = markup ? text.toHtmlEscaped() : text;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("corvina"));
    // Order and types must match the method's signature, so 0u may not become 0, which goes out as
    // a signed integer. It means that no earlier notification is replaced; the empty list offers
    // no actions, and -1 leaves the expiry to the service.
    notify << QString::fromUtf8(kApplicationName) << 0u << QString::fromUtf8(kIconName) << title << body
           << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify, kServiceWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, text](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // The lambda keeps `text`, not `body`, so the balloon gets it without the escapes.
        if (call->isError()) ShowBalloon(title, text);
    });
}

void QtNotices::ShowBalloon(const QString& title, const QString& text) {
    icon_.showMessage(title, text, QSystemTrayIcon::Information, kBalloonMs);
}

}  // namespace corvina::desktop
