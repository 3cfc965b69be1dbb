#pragma once

#include "support/BackendTestServer.h"
#include "support/TestEnvironment.h"

#include "uikit/AlertPresenter.h"
#include "uikit/alert/AlertDialog.h"
#include "uikit/buttons/BoxButton.h"
#include "vpn/HXVPNManager.h"
#include "vpn/screen/VpnVC.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace hx::test {

// Records the alerts the screen raises and answers them with the next queued answer (Cancel when none is queued).
class AnswerQueue : public AlertPresenter
{
public:
    int runModal(const Alert& alert) override
    {
        alerts.push_back(alert);
        if (answers.empty())
            return 1;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<Alert> alerts;
    std::vector<int> answers;
};

// Shows each alert as the application does and answers it with keys alone, pressed where the focus is.
class KeyboardAnswers : public AlertPresenter
{
public:
    int runModal(const Alert& alert) override
    {
        alerts.push_back(alert);
        AlertDialog dialog(alert);
        dialog.show();
        shown.push_back({ dialog.windowTitle() });
        for (const QPushButton* button : dialog.buttons())
            shown.back().append(button->text());
        for (const Qt::Key key : keys)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, key);
        return dialog.answer();
    }
    std::vector<Alert> alerts;
    std::vector<QStringList> shown; // the window title and the buttons of each alert
    QList<Qt::Key> keys;
};

// The backend's country list and one configuration answer.
inline QByteArray vpnScenario(const QJsonArray& countries, const QJsonObject& config)
{
    const QJsonObject scenario { { QStringLiteral("routes"),
        QJsonArray { QJsonObject { { QStringLiteral("path"), QStringLiteral("/api1/vpnapi/serverlist/") },
                         { QStringLiteral("json"), countries } },
            QJsonObject { { QStringLiteral("path"), QStringLiteral("/api1/vpnapi/serverovpn/") },
                { QStringLiteral("json"), config } } } } };
    return QJsonDocument(scenario).toJson();
}

inline QJsonObject vpnCountry(int id, const char* iso, const char* name, const char* address, bool isDefault = false)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("countryIso"), QLatin1String(iso) },
        { QStringLiteral("countryName"), QLatin1String(name) },
        { QStringLiteral("serverAddress"), QLatin1String(address) }, { QStringLiteral("isDefault"), isDefault } };
}

// What a person sees of the screen.
struct VpnScreenView
{
    VpnVC* screen;

    template <typename T> T* find(const char* name) const
    {
        T* found = screen->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString state() const
    {
        QStringList shown;
        for (const char* name : { "viewDisconnected", "viewConnecting", "viewConnected" }) {
            if (find<QFrame>(name)->isVisibleTo(screen))
                shown << QLatin1String(name);
        }
        return shown.join(u',');
    }
    QString location() const { return find<QLabel>("virtualLocationLabel")->text(); }
    // The virtual IP address with its caption, as far as they show.
    QString address() const
    {
        const auto* label = find<QLabel>("virtualIpAddressLabel");
        const bool shown = label->isVisibleTo(screen) && find<QLabel>("ipCaptionLabel")->isVisibleTo(screen);
        return shown ? label->text() : QString();
    }
    void click(const char* boxButton) const { Q_EMIT find<BoxButton>(boxButton)->clicked(); }
    bool buttonShown(const char* boxButton) const { return find<BoxButton>(boxButton)->isVisibleTo(screen); }
};

// Counts how often one part of the screen was shown, so that a state that lasts only a moment is not missed between
// two looks.
class ShowCounter : public QObject
{
public:
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++count;
        return false;
    }
};

} // namespace hx::test
