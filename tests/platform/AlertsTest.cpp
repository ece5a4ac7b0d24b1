/*
 * Checks that DialogAlerts shows an accessory field inside a message box parented to the given
 * window, placed between the text and the buttons and given the focus, and that the completion
 * callback can still read the field before the field is deleted along with the alert.
 */
#include "support/TestEnvironment.h"

#include "platform/Alerts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

class AlertsTest : public QuorvelTest {};

TEST_F(AlertsTest, AFieldStandsBetweenTheTextAndTheButtonsAndOutlivesTheAnswer) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* field = new QLineEdit(QStringLiteral("Untitled.txt"));
    // The QPointer turns null once the field is deleted, which lets the callback and the last
    // check tell whether it still exists.
    const QPointer<QLineEdit> fieldRef(field);
    AlertRequest request;
    request.messageText = QStringLiteral("New Text File");
    request.informativeText = QStringLiteral("/home/user/Projects");
    request.buttons = {QStringLiteral("Create"), QStringLiteral("Cancel")};
    request.window = &window;
    request.accessoryView = field;
    int answer = -1;
    QString typed;
    DialogAlerts alerts;
    alerts.runAlert(request, [&](int index) {
        answer = index;
        typed = fieldRef ? fieldRef->text() : QStringLiteral("<gone>");
    });

    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_TRUE(box->isAncestorOf(field));
    auto* buttons = box->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_LT(field->geometry().bottom(), buttons->geometry().top());
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral("README"));
    QPushButton* create = nullptr;
    for (QAbstractButton* button : buttons->buttons())
        if (button->text() == u"Create")
            create = qobject_cast<QPushButton*>(button);
    ASSERT_NE(create, nullptr);
    // Create is the first of the request's buttons, so clicking it reports index 0, and the
    // callback reads README from the still-living field.
    create->click();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(typed, QStringLiteral("README"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fieldRef.isNull()); // it went with the alert
}

} // namespace
