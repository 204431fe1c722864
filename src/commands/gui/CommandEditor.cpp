/*
 * Shows one command as editable JSON text and hands it back only once that text parses. The
 * constructor fills the field from WriteCommand, and accept() puts it through ParseCommand with
 * the same hex reader that was passed in. Until a parse succeeds m_result stays the command given
 * at the start, so a cancelled dialog leaves Result() unchanged.
 */
#include "CommandEditor.h"

#include "commands/CommandFile.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CCommandEditor::CCommandEditor(const commands::Command &command, commands::Encoder::HexRead hex, QWidget *parent)
    : QDialog(parent), m_hex(std::move(hex)), m_result(command)
{
    setWindowTitle(QStringLiteral("编辑命令"));
    auto *layout = new QVBoxLayout(this);
    auto *help = new QLabel(QStringLiteral(
        "一个命令，格式同命令文件：\"name\" 为名称；发送 \"text\"（\\r、\\n 等为控制字符）或 \"hex\"（如 \"55 AA 01\"），"
        "或 \"steps\" 列出步骤：{\"text\": ...}、{\"hex\": ...}、{\"wait_ms\": 毫秒}、"
        "{\"wait_for\": 正则表达式, \"timeout_ms\": 毫秒}；可加 \"char_delay_ms\"、\"line_delay_ms\"（0 到 1000）。"));
    help->setWordWrap(true);
    layout->addWidget(help);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("commandText"));
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_edit->setPlainText(QString::fromUtf8(commands::WriteCommand(command)));
    layout->addWidget(m_edit);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("commandError"));
    m_error->setWordWrap(true);
    layout->addWidget(m_error);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK reaches the override below and its check, although QDialog's member
    // is named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 320);
}

void CCommandEditor::accept()
{
    const commands::ParsedFile parsed = commands::ParseCommand(m_edit->toPlainText().toUtf8(), m_hex);
    if (parsed.error) {
        // Stays open, so that nothing typed is lost.
        m_error->setText(QStringLiteral("第 %1 行：%2").arg(parsed.error->line).arg(parsed.error->reason));
        return;
    }
    // A parse without an error is taken to hold at least one command. The result is stored before
    // the base class closes the dialog, so it is ready when exec() returns.
    m_result = parsed.set.commands.front();
    QDialog::accept();
}
