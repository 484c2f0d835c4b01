#pragma once

#include <QLineEdit>

namespace kasolka::sale {

// The keypad's display: a large read-only field, lime digits on black, that
// turns the keys typed on it into keypad keys (KeypadDisplay::keyFor):
// digits, "," and "-" as themselves, "." and letters as the comma, "+"
// as nothing; Enter as the Enter key and Backspace as "CE".
class KeypadEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit KeypadEdit(QWidget *parent = nullptr);

signals:
    void keyTyped(QChar key);
    void enterPressed();
    void backspacePressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace kasolka::sale
