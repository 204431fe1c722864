#pragma once
// The editor of one command: its JSON object as the command file holds it,
// checked before it is taken.
#include "commands/Command.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class CCommandEditor : public QDialog {
    Q_OBJECT
public:
    CCommandEditor(const commands::Command &command, commands::Encoder::HexRead hex, QWidget *parent);
    const commands::Command &Result() const { return m_result; }

    void accept() override;

private:
    commands::Encoder::HexRead m_hex;
    commands::Command m_result;
    QPlainTextEdit *m_edit = nullptr;
    QLabel *m_error = nullptr;
};
