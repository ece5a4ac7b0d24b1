/*
 * Checks how a named command travels the responder chain: from the focused widget, through the
 * responder attached to its window, to the application responder. Recorder answers for the command
 * names it is given, validates with a fixed answer and records each command it performs.
 */
#include "support/TestEnvironment.h"

#include "platform/Responder.h"

#include <QApplication>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Recorder : public Responder {
public:
    explicit Recorder(QStringList actions, bool valid = true)
        : actions_(std::move(actions))
        , valid_(valid) {}
    // Compares by CommandTable::name, so the test can speak in command names while the chain
    // passes ids.
    bool respondsTo(CommandId c) const override { return actions_.contains(CommandTable::name(c)); }
    bool validate(CommandId, QAction*) const override { return valid_; }
    void perform(CommandId c, QAction*) override { performed.append(CommandTable::name(c)); }
    QStringList performed;

private:
    QStringList actions_;
    bool valid_;
};

class ResponderTest : public QuorvelTest {};

TEST_F(ResponderTest, InnermostResponderWinsThenTheApplication) {
    Recorder app({QStringLiteral("terminate:"), QStringLiteral("bold")});
    Recorder page({QStringLiteral("bold"), QStringLiteral("runFile")});
    // The application responder is a pointer to a stack object, so each test resets it to nullptr
    // before returning.
    ResponderChain::setApplicationResponder(&app);

    QWidget window;
    auto* text = new QTextEdit(&window);
    (new QVBoxLayout(&window))->addWidget(text);
    ResponderChain::attach(&window, &page);
    window.show();
    QApplication::setActiveWindow(&window);
    text->setFocus();
    // The focus must be on the text edit before sending, so the chain starts from it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }));

    // Both page and app know bold. Only page, the nearer responder, performs it.
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("bold")));
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("terminate:")));
    EXPECT_FALSE(ResponderChain::send(QStringLiteral("nobodyDoesThis")));
    EXPECT_EQ(page.performed, QStringList{QStringLiteral("bold")});
    EXPECT_EQ(app.performed, QStringList{QStringLiteral("terminate:")});

    // The focused text widget answers the editing commands by its state.
    EXPECT_FALSE(ResponderChain::canPerform(QStringLiteral("copy:")));
    EXPECT_FALSE(ResponderChain::canPerform(QStringLiteral("undo:")));
    text->insertPlainText(QStringLiteral("hello"));
    EXPECT_TRUE(ResponderChain::canPerform(QStringLiteral("undo:")));
    // selectAll and cut are handled by the QTextEdit itself, since neither Recorder knows them.
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("selectAll:")));
    EXPECT_TRUE(ResponderChain::canPerform(QStringLiteral("copy:")));
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("cut:")));
    EXPECT_TRUE(text->toPlainText().isEmpty());

    ResponderChain::setApplicationResponder(nullptr);
}

TEST_F(ResponderTest, AnInvalidCommandIsNotPerformed) {
    // The app responder knows stopCode, but validate answers false, so the command is neither
    // offered nor performed.
    Recorder app({QStringLiteral("stopCode")}, false);
    ResponderChain::setApplicationResponder(&app);
    EXPECT_FALSE(ResponderChain::canPerform(QStringLiteral("stopCode")));
    EXPECT_FALSE(ResponderChain::send(QStringLiteral("stopCode")));
    EXPECT_TRUE(app.performed.isEmpty());
    ResponderChain::setApplicationResponder(nullptr);
}

} // namespace
