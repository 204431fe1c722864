/*
 * Turns command files in JSON into CommandSet values and back. Reading goes through Parse for
 * syntax and then Reader, which walks the values top down. The first fault ends the walk and comes
 * back as a line and a reason instead of a set. Writing builds the text by hand, so that each
 * command stays on one line. ParseCommand wraps a single command as a small file and takes the
 * same path, so both forms obey one set of rules. LoadCommandFile and SaveCommandFile add only the
 * disk access.
 */
#include "CommandFile.h"

#include "JsonLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace commands {

// Looks at the command alone: a pacing of 0/0 counts as none, and a missing one passes without the
// panel's default being considered. One text step with char_delay_ms 20 is therefore not a single
// send.
bool Command::IsSingleSend() const
{
    return steps.size() == 1 && (steps.front().kind == Step::Kind::Text || steps.front().kind == Step::Kind::Hex)
        && (!pacing || pacing->IsNone());
}

namespace {

// These names serve the reading side. PacingMembers, StepMembers and the two writers spell the
// same keys in their literals, so a renamed key has to change in both places.
const QString kText = QStringLiteral("text");
const QString kHex = QStringLiteral("hex");
const QString kSteps = QStringLiteral("steps");
const QString kName = QStringLiteral("name");
const QString kWaitMs = QStringLiteral("wait_ms");
const QString kWaitFor = QStringLiteral("wait_for");
const QString kTimeout = QStringLiteral("timeout_ms");
const QString kCharDelay = QStringLiteral("char_delay_ms");
const QString kLineDelay = QStringLiteral("line_delay_ms");
const QString kCommands = QStringLiteral("commands");
const QString kPacing = QStringLiteral("pacing");

// Gives Qt's parse errors a Chinese wording for the user. The default branch takes IllegalValue
// and whatever code has no case here, so a reason is never empty.
QString SyntaxReason(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("对象没有结束：缺少逗号或 }");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("键的后面缺少冒号");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("列表没有结束：缺少逗号或 ]");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("缺少逗号");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("无效的数字");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("无效的转义序列");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("不是 UTF-8 文字");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("字符串没有结束，缺少 \"");
    case QJsonParseError::MissingObject:
        return QStringLiteral("应是一个对象 {...}");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("嵌套过深");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("文件过大");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("结尾有多余的内容");
    default:
        return QStringLiteral("无效的值");
    }
}

// Reads the parsed values; the first fault wins.
class Reader {
public:
    Reader(const QByteArray &json, const Encoder::HexRead &hex) : m_lines(json), m_hex(hex) {}

    // Set by Fail. Each reading method that returns nothing or false has filled it first, so
    // callers may pass the failure up without a reason of their own.
    std::optional<FileError> error;

    // `path` names a value by keys and list indexes joined with slashes, such as
    // "commands/0/steps/1/hex", and is turned into a line of the source text here. Later calls
    // change nothing.
    void Fail(const QString &path, const QString &reason)
    {
        if (!error)
            error = FileError{m_lines.LineOf(path), reason};
    }

    // Only `allowed` keys: a misspelt one would otherwise be ignored.
    bool KnownKeys(const QJsonObject &object, const QString &path, const QStringList &allowed)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allowed.contains(it.key())) {
                // The top object has an empty path, so its keys stand without a leading slash.
                Fail(path.isEmpty() ? it.key() : path + QLatin1Char('/') + it.key(), QStringLiteral("未知的键 \"%1\"").arg(it.key()));
                return false;
            }
        }
        return true;
    }

    // JSON has only one kind of number, read as a double, so wholeness is tested by comparing with
    // the floor: 20 and 20.0 pass, 20.5 does not. Both limits are allowed values. A missing key
    // fails as well, so callers test optional keys with contains() first.
    std::optional<int> Whole(const QJsonObject &object, const QString &path, const QString &key, int low, int high)
    {
        const QJsonValue value = object.value(key);
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number != std::floor(number) || number < low || number > high) {
            Fail(path + QLatin1Char('/') + key, QStringLiteral("\"%1\" 应是 %2 到 %3 之间的整数").arg(key).arg(low).arg(high));
            return std::nullopt;
        }
        // The range check above comes first, so the conversion neither overflows nor cuts off a
        // fraction.
        return int(number);
    }

    // An empty string is refused like a missing key or another type: a name, a text, hex pairs and
    // a pattern all need at least one character.
    std::optional<QString> Text(const QJsonObject &object, const QString &path, const QString &key)
    {
        const QJsonValue value = object.value(key);
        if (!value.isString() || value.toString().isEmpty()) {
            Fail(path + QLatin1Char('/') + key, QStringLiteral("\"%1\" 应是非空的字符串").arg(key));
            return std::nullopt;
        }
        return value.toString();
    }

    // A key left out leaves its delay at 0 and does not take the file's default: {"char_delay_ms":
    // 20} gives 20 and 0. One bad value refuses the whole pacing.
    std::optional<Pacing> ReadPacing(const QJsonObject &object, const QString &path)
    {
        Pacing pacing;
        // Each key is paired with a pointer to its field, so both delays go through the same check
        // and are stored in `pacing` directly.
        for (const auto &[key, field] : {std::pair{kCharDelay, &pacing.charMs}, std::pair{kLineDelay, &pacing.lineMs}}) {
            if (!object.contains(key))
                continue;
            const auto ms = Whole(object, path, key, 0, Pacing::kMaxMs);
            if (!ms)
                return std::nullopt;
            *field = *ms;
        }
        return pacing;
    }

    // One of the keys that make a step, as `step`; false after a fault.
    bool ReadSend(const QJsonObject &object, const QString &path, const QString &key, Step *step)
    {
        const auto text = Text(object, path, key);
        if (!text)
            return false;
        step->text = *text;
        if (key == kText) {
            step->kind = Step::Kind::Text;
            return true;
        }
        step->kind = Step::Kind::Hex;
        QString why;
        // The hex reader is called only to check the pairs; its bytes are dropped and the step
        // keeps the text as written. With an empty function the check is skipped and any non-empty
        // text is accepted.
        if (m_hex && !m_hex(*text, &why)) {
            Fail(path + QLatin1Char('/') + key, QStringLiteral("\"hex\" 不是十六进制字节：%1").arg(why));
            return false;
        }
        return true;
    }

    // Checks run from the outside in: object, known keys, exactly one kind, then that kind's
    // value. The kind has to be settled before timeout_ms can be judged, since only wait_for may
    // carry it.
    std::optional<Step> ReadStep(const QJsonValue &value, const QString &path)
    {
        if (!value.isObject()) {
            Fail(path, QStringLiteral("步骤应是一个对象 {...}"));
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        if (!KnownKeys(object, path, {kText, kHex, kWaitMs, kWaitFor, kTimeout}))
            return std::nullopt;
        const QStringList kinds = {kText, kHex, kWaitMs, kWaitFor};
        QStringList given;
        for (const QString &kind : kinds) {
            if (object.contains(kind))
                given << kind;
        }
        // None or several are refused alike: {"text": "AT", "hex": "41"} gives two, {"timeout_ms":
        // 500} gives none. Past this point given.front() exists.
        if (given.size() != 1) {
            Fail(path, QStringLiteral("步骤应有 \"text\"、\"hex\"、\"wait_ms\"、\"wait_for\" 其中之一"));
            return std::nullopt;
        }
        if (object.contains(kTimeout) && given.front() != kWaitFor) {
            Fail(path + QLatin1Char('/') + kTimeout, QStringLiteral("\"timeout_ms\" 只用于 \"wait_for\""));
            return std::nullopt;
        }
        Step step;
        if (given.front() == kWaitMs) {
            const auto ms = Whole(object, path, kWaitMs, 0, Step::kMaxWaitMs);
            if (!ms)
                return std::nullopt;
            step.kind = Step::Kind::WaitMs;
            step.ms = *ms;
            return step;
        }
        if (given.front() == kWaitFor) {
            const auto pattern = Text(object, path, kWaitFor);
            if (!pattern)
                return std::nullopt;
            // Compiled here only to find a bad pattern while its line can still be named; the step
            // keeps the pattern's text, not the compiled expression.
            const QRegularExpression expression(*pattern);
            if (!expression.isValid()) {
                Fail(path + QLatin1Char('/') + kWaitFor, QStringLiteral("\"wait_for\" 不是有效的正则表达式：%1（第 %2 个字符）")
                                                             .arg(expression.errorString())
                                                             .arg(expression.patternErrorOffset() + 1));
                return std::nullopt;
            }
            step.kind = Step::Kind::WaitFor;
            step.text = *pattern;
            // Without timeout_ms the wait gets 1000 ms. A given one starts at 1, unlike wait_ms,
            // which may be 0.
            step.ms = Step::kDefaultTimeoutMs;
            if (object.contains(kTimeout)) {
                const auto ms = Whole(object, path, kTimeout, 1, Step::kMaxWaitMs);
                if (!ms)
                    return std::nullopt;
                step.ms = *ms;
            }
            return step;
        }
        if (!ReadSend(object, path, given.front(), &step))
            return std::nullopt;
        return step;
    }

    // Both spellings end as a list of steps: {"name": "A", "text": "AT"} becomes one Text step,
    // just as a "steps" list holding only that text would. Only asSteps tells them apart, which
    // lets WriteCommand give back the form that was read.
    std::optional<Command> ReadCommand(const QJsonValue &value, const QString &path)
    {
        if (!value.isObject()) {
            Fail(path, QStringLiteral("命令应是一个对象 {...}"));
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        if (!KnownKeys(object, path, {kName, kText, kHex, kSteps, kCharDelay, kLineDelay}))
            return std::nullopt;
        Command command;
        // Tested before Text() so that a missing name has its own message, placed at the command,
        // while an empty or non-string one is reported at the key.
        if (!object.contains(kName)) {
            Fail(path, QStringLiteral("命令缺少名称 \"name\""));
            return std::nullopt;
        }
        const auto name = Text(object, path, kName);
        if (!name)
            return std::nullopt;
        command.name = *name;
        const int kinds = int(object.contains(kText)) + int(object.contains(kHex)) + int(object.contains(kSteps));
        if (kinds != 1) {
            Fail(path, QStringLiteral("命令应有 \"text\"、\"hex\"、\"steps\" 其中之一"));
            return std::nullopt;
        }
        // Without either key the pacing stays unset, which means the panel's default. A written 0
        // is different: it gives the command a pacing of its own with no delay.
        if (object.contains(kCharDelay) || object.contains(kLineDelay)) {
            command.pacing = ReadPacing(object, path);
            if (!command.pacing)
                return std::nullopt;
        }
        if (!object.contains(kSteps)) {
            Step step;
            if (!ReadSend(object, path, object.contains(kText) ? kText : kHex, &step))
                return std::nullopt;
            command.steps.push_back(step);
            return command;
        }
        command.asSteps = true;
        const QString stepsPath = path + QLatin1Char('/') + kSteps;
        const QJsonValue steps = object.value(kSteps);
        if (!steps.isArray() || steps.toArray().isEmpty()) {
            Fail(stepsPath, QStringLiteral("\"steps\" 应是非空的列表 [...]"));
            return std::nullopt;
        }
        const QJsonArray array = steps.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The index becomes part of the path, so a fault in the second step of the first
            // command is looked up under "commands/0/steps/1".
            const auto step = ReadStep(array.at(i), stepsPath + QLatin1Char('/') + QString::number(i));
            if (!step)
                return std::nullopt;
            command.steps.push_back(*step);
        }
        return command;
    }

private:
    JsonLines m_lines;
    // A reference, not a copy: the function passed to the constructor must outlive the reader.
    // ParseCommandFile keeps to this by using the reader only within its own call.
    const Encoder::HexRead &m_hex;
};

// Handles what must hold before a Reader can walk the keys: some content, valid syntax and an
// object at the top. On failure *error is filled and nothing is returned.
std::optional<QJsonDocument> Parse(const QByteArray &json, FileError *error)
{
    // Blank text is caught before Qt's parser sees it, so that the user reads that the file is
    // empty and not a general syntax error.
    if (json.trimmed().isEmpty()) {
        *error = {1, QStringLiteral("文件是空的，应是一个对象 {...}")};
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = {JsonLines::LineAt(json, parseError.offset), SyntaxReason(parseError.error)};
        return std::nullopt;
    }
    // Qt also accepts a list as a document, so [] gets through the parser and is refused here.
    if (!document.isObject()) {
        *error = {1, QStringLiteral("应是一个对象 {...}")};
        return std::nullopt;
    }
    return document;
}

// A string as JSON writes it, non-ASCII text as it is.
QByteArray Quoted(const QString &text)
{
    // QJsonDocument writes only objects and arrays, so the string goes into an array of one and
    // the outer brackets are cut off: ["a\"b"] becomes "a\"b". The escaping is thus Qt's own.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Writes both delays even when they are 0. Members come without braces, because they stand in the
// file's "pacing" object as well as directly in a command.
QByteArray PacingMembers(const Pacing &pacing)
{
    return "\"char_delay_ms\": " + QByteArray::number(pacing.charMs) + ", \"line_delay_ms\": "
        + QByteArray::number(pacing.lineMs);
}

// The members without braces, so that WriteCommand can put them in a step's object or straight
// into the command. A wait_for always gets its timeout written, the default of 1000 included.
QByteArray StepMembers(const Step &step)
{
    switch (step.kind) {
    case Step::Kind::Text:
        return "\"text\": " + Quoted(step.text);
    case Step::Kind::Hex:
        return "\"hex\": " + Quoted(step.text);
    case Step::Kind::WaitMs:
        return "\"wait_ms\": " + QByteArray::number(step.ms);
    case Step::Kind::WaitFor:
        return "\"wait_for\": " + Quoted(step.text) + ", \"timeout_ms\": " + QByteArray::number(step.ms);
    }
    // Reached only by a value outside the enumeration; the four kinds return above.
    return {};
}

} // namespace

// Order matters: syntax, top-level keys, pacing, then the commands in the file's order. The Reader
// is built from the same bytes that were parsed, so that its paths lead to the right lines.
// "pacing" may be missing and stays 0/0; "commands" is required but may be an empty list.
ParsedFile ParseCommandFile(const QByteArray &json, const Encoder::HexRead &hex)
{
    ParsedFile parsed;
    FileError syntax;
    const auto document = Parse(json, &syntax);
    if (!document) {
        parsed.error = syntax;
        return parsed;
    }
    const QJsonObject top = document->object();
    Reader reader(json, hex);
    if (!reader.KnownKeys(top, QString(), {kCommands, kPacing})) {
        parsed.error = reader.error;
        return parsed;
    }
    if (top.contains(kPacing)) {
        const QJsonValue pacing = top.value(kPacing);
        std::optional<Pacing> read;
        if (!pacing.isObject())
            reader.Fail(kPacing, QStringLiteral("\"pacing\" 应是一个对象 {...}"));
        else if (reader.KnownKeys(pacing.toObject(), kPacing, {kCharDelay, kLineDelay}))
            read = reader.ReadPacing(pacing.toObject(), kPacing);
        // Every way to leave `read` empty, a value that is no object, an unknown key or a bad
        // delay, has already recorded its fault in the reader.
        if (!read) {
            parsed.error = reader.error;
            return parsed;
        }
        parsed.set.pacing = *read;
    }
    const QJsonValue list = top.value(kCommands);
    if (!list.isArray()) {
        // A "commands" of the wrong type is reported at its key; a missing one has no place in the
        // text, so the empty path of the top object is used.
        reader.Fail(top.contains(kCommands) ? kCommands : QString(), QStringLiteral("应有命令列表 \"commands\": [...]"));
        parsed.error = reader.error;
        return parsed;
    }
    const QJsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto command = reader.ReadCommand(array.at(i), kCommands + QLatin1Char('/') + QString::number(i));
        if (!command) {
            parsed.error = reader.error;
            // Drops the pacing and the commands read so far: a fault in the third command does not
            // leave the first two behind as if they were the whole file.
            parsed.set = {};
            return parsed;
        }
        parsed.set.commands.push_back(*command);
    }
    return parsed;
}

// The short form is used for one text or hex step unless asSteps is set. IsSingleSend would be the
// wrong test here, since it turns down a command with delays, and such a command can still be
// written short with its delays beside the text.
QByteArray WriteCommand(const Command &command)
{
    QByteArray out = "{\"name\": " + Quoted(command.name);
    if (!command.asSteps && command.steps.size() == 1
        && (command.steps.front().kind == Step::Kind::Text || command.steps.front().kind == Step::Kind::Hex)) {
        out += ", " + StepMembers(command.steps.front());
    } else {
        out += ", \"steps\": [";
        for (std::size_t i = 0; i < command.steps.size(); ++i)
            out += (i ? ", {" : "{") + StepMembers(command.steps[i]) + '}';
        out += ']';
    }
    if (command.pacing)
        out += ", " + PacingMembers(*command.pacing);
    return out + '}';
}

// The newlines of the wrapper put the command on lines of its own, starting at the second, so its
// line numbers are off by exactly one.
ParsedFile ParseCommand(const QByteArray &json, const Encoder::HexRead &hex)
{
    ParsedFile parsed = ParseCommandFile("{\"commands\": [\n" + json + "\n]}", hex);
    if (parsed.error && parsed.error->line > 0)
        parsed.error->line = std::max(1, parsed.error->line - 1);
    // The wrapper is a list, so blank input parses as no command and {...}, {...} as two; both are
    // refused here.
    if (!parsed.error && parsed.set.commands.size() != 1) {
        parsed.set = {};
        parsed.error = FileError{1, QStringLiteral("应是一个命令 {...}")};
    }
    return parsed;
}

// Puts each command on one line, with the comma before every one but the first, since JSON allows
// none after the last. An empty set closes its list at once, as "commands": [].
QByteArray WriteCommandFile(const CommandSet &set)
{
    QByteArray out = "{\n  \"pacing\": {" + PacingMembers(set.pacing) + "},\n  \"commands\": [";
    for (std::size_t i = 0; i < set.commands.size(); ++i)
        out += (i ? ",\n    " : "\n    ") + WriteCommand(set.commands[i]);
    return out + (set.commands.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

ParsedFile LoadCommandFile(const QString &path, const Encoder::HexRead &hex)
{
    QFile file(path);
    // A missing file is no fault: the result is an empty set with no delays. One that exists but
    // cannot be opened is reported below.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        ParsedFile parsed;
        parsed.error = FileError{0, QStringLiteral("无法读取文件：%1").arg(file.errorString())};
        return parsed;
    }
    return ParseCommandFile(file.readAll(), hex);
}

// Returns nothing on success and the reason on failure. The folder is made first, as QSaveFile
// does not create it; mkpath also succeeds when it is already there.
std::optional<QString> SaveCommandFile(const QString &path, const CommandSet &set)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("无法建立文件夹 %1").arg(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file that replaces the target only in commit(), so a failed
    // write leaves the earlier commands in place. Without the commit() call nothing would be
    // saved.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteCommandFile(set)) < 0 || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace commands
