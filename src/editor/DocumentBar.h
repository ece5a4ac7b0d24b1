#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A bar above the text that tells something about the document and offers a
// few answers ("The file has been changed by another program." Reload, Keep
// Mine). Hidden until a message is shown; an answer hides it before its
// action runs. Any window part that needs to tell the user about the
// document can use it.
class DocumentBar : public QWidget {
    Q_OBJECT
public:
    explicit DocumentBar(QWidget* parent = nullptr);

    // Shows `message` with one button per title; `answered` gets the index of
    // the button clicked. Replaces a message shown before.
    void showMessage(const QString& message, const QStringList& buttons,
                     std::function<void(int)> answered);
    void dismiss();

    QString message() const;
    QStringList buttonTitles() const;
    // Clicks the button of this title as the user would; false when there is none.
    bool answer(const QString& title);

    // The bar's background and the line along its bottom edge.
    void setColors(const QColor& background, const QColor& divider);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
    QHBoxLayout* buttons_;
    QList<QPushButton*> buttonWidgets_;
    std::function<void(int)> answered_;
    QColor divider_;
};
