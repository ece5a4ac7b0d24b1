#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class EditorSession;
class EditorTextView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The find and replace bar above the text: incremental search with every
// match marked, next and previous, match case, wrap-around, replace and
// replace all (one undo step). Escape closes it and gives the focus back to
// the text. What it looks for and the matches are the session's (its find
// query); the bar shows them and acts on the view.
class FindBar : public QWidget {
    Q_OBJECT
public:
    // The session must outlive the bar.
    FindBar(EditorSession& session, EditorTextView* view, QWidget* parent = nullptr);

    // Shows the bar (with the replace row when `replace`) and focuses the
    // find field with its text selected; a selection of one line in the text
    // becomes the search text.
    void showFind(bool replace);
    void closeBar();
    bool isReplaceShown() const;

    void findNext();
    void findPrevious();
    void replace();
    int replaceAll();

    QLineEdit* findField() const { return findField_; }
    QLineEdit* replaceField() const { return replaceField_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QCheckBox* wrapAround() const { return wrapAround_; }
    QLabel* countLabel() const { return count_; }
    const std::vector<int>& matches() const;

    // The line along the bar's bottom edge.
    void setDividerColor(const QColor& color);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void searchTextEdited();
    void recomputeMatches();
    void scheduleRecompute();
    void selectMatch(int position);
    bool selectionIsMatch() const;
    void updateCount(bool notFound = false);

    EditorSession& session_;
    QPointer<EditorTextView> view_;
    QLineEdit* findField_ = nullptr;
    QLineEdit* replaceField_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wrapAround_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* replaceRow_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* replaceAllButton_ = nullptr;
    bool recomputePending_ = false;
    QColor dividerColor_ = QColor(0, 0, 0, 40);
};
