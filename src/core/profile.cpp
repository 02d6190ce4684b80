#include "profile.h"

#include "error.h"
#include "paths.h"
#include "text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// One line of the file as it lies on disk: its bytes without the line end,
// and the line end itself ("\r\n", "\n", "\r" or nothing on the last line).
struct Line {
    QByteArray text;
    QByteArray end;
};

QList<Line> splitLines(const QByteArray &data)
{
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && data[i] != '\n' && data[i] != '\r')
            ++i;
        Line line{data.mid(start, i - start), {}};
        if (i < n) {
            const qsizetype endLen = (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ? 2 : 1;
            line.end = data.mid(i, endLen);
            i += endLen;
        }
        lines.append(line);
        start = i;
    }
    return lines;
}

bool isBlank(const QByteArray &bytes)
{
    for (char c : bytes)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// Position of the single-byte character c in raw from `from`, skipping the
// trail bytes of double-byte characters (']' is the trail byte of ゾ); -1
// when absent.
qsizetype findChar(const QByteArray &raw, char c, qsizetype from = 0)
{
    for (qsizetype i = from; i < raw.size(); ++i) {
        const auto b = uchar(raw[i]);
        if (cp932::isLeadByte(b))
            ++i;
        else if (b == uchar(c))
            return i;
    }
    return -1;
}

// True for a "[name]" line; *name receives the name, trimmed.
bool sectionOf(const QByteArray &raw, QString *name)
{
    const QByteArray t = raw.trimmed();
    if (!t.startsWith('['))
        return false;
    const qsizetype close = findChar(t, ']', 1);
    *name = cp932::decode((close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed());
    return true;
}

bool isComment(const QByteArray &raw)
{
    const QByteArray t = raw.trimmed();
    return t.startsWith(';');
}

// Position of '=' of a key line, or -1.
qsizetype equalsOf(const QByteArray &raw)
{
    return isComment(raw) ? -1 : findChar(raw, '=');
}

QString keyOf(const QByteArray &raw, qsizetype eq)
{
    return cp932::decode(raw.left(eq).trimmed());
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString nativePath(const QString &path) { return paths::resolve(path); }

bool exists(const QString &native)
{
    QFileInfo fi(native);
    return fi.exists() && fi.isFile();
}

void checkName(const QString &what, const QString &text, const QString &forbidden)
{
    for (QChar c : forbidden)
        if (text.contains(c))
            throw AppError(QStringLiteral("設定ファイルの%1「%2」に使えない文字が含まれています。").arg(what, text));
}

}  // namespace

ProfileFile::ProfileFile(const QString &path, bool ownerOnly)
    : m_path(path), m_ownerOnly(ownerOnly)
{
}

QString ProfileFile::read(const QString &section, const QString &key, const QString &def) const
{
    QFile f(nativePath(m_path));
    if (!f.open(QIODevice::ReadOnly))
        return def;
    const QList<Line> lines = splitLines(f.readAll());
    f.close();

    bool inSection = false;
    for (const Line &line : lines) {
        QString s;
        if (sectionOf(line.text, &s)) {
            inSection = sameName(s, section);
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = equalsOf(line.text);
        if (eq < 0)
            continue;
        if (sameName(keyOf(line.text, eq), key))
            return cp932::decode(line.text.mid(eq + 1));
    }
    return def;
}

void ProfileFile::write(const QString &section, const QString &key, const QString &value)
{
    checkName(QStringLiteral("セクション名"), section, QStringLiteral("]\r\n"));
    checkName(QStringLiteral("キー名"), key, QStringLiteral("=\r\n["));
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw AppError(QStringLiteral("設定ファイルに改行を含む値は書き込めません（%1 / %2）。").arg(section, key));
    if (key.trimmed().isEmpty())
        throw AppError(QStringLiteral("設定ファイルのキー名が空です。"));

    const QString native = nativePath(m_path);
    const QString shown = QDir::toNativeSeparators(m_path);
    const QByteArray valueBytes = cp932::encode(value);

    QByteArray original;
    const bool existed = exists(native);
    if (existed) {
        // Read-only is the absence of write permission bits; checked by the
        // bits themselves because access() says yes to the superuser.
        const QFileDevice::Permissions perms = QFile::permissions(native);
        if (!(perms & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
            throw AppError(QStringLiteral("設定ファイル %1 は読み取り専用のため書き込めません。").arg(shown));
        QFile f(native);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("設定ファイル %1 を読めません: %2").arg(shown, f.errorString()));
        original = f.readAll();
    } else if (QFileInfo(native).exists()) {
        throw AppError(QStringLiteral("設定ファイル %1 はファイルではありません。").arg(shown));
    }

    QList<Line> lines = splitLines(original);
    // New lines follow the file's own line ends; a new file gets the Windows ones.
    QByteArray eol = "\r\n";
    for (const Line &l : lines)
        if (!l.end.isEmpty()) {
            eol = l.end;
            break;
        }

    qsizetype sectionLine = -1;  // header of the first matching section
    qsizetype lastEntry = -1;    // last non-blank line of that section
    qsizetype keyLine = -1;
    qsizetype keyEq = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size() && keyLine < 0; ++i) {
        QString s;
        if (sectionOf(lines[i].text, &s)) {
            if (inSection)
                break;  // the section ended without the key
            inSection = sameName(s, section);
            if (inSection) {
                sectionLine = i;
                lastEntry = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!isBlank(lines[i].text))
            lastEntry = i;
        const qsizetype eq = equalsOf(lines[i].text);
        if (eq >= 0 && sameName(keyOf(lines[i].text, eq), key)) {
            keyLine = i;
            keyEq = eq;
        }
    }

    if (keyLine >= 0) {
        lines[keyLine].text = lines[keyLine].text.left(keyEq + 1) + valueBytes;
    } else {
        const Line entry{cp932::encode(key) + '=' + valueBytes, eol};
        if (sectionLine >= 0) {
            if (lines[lastEntry].end.isEmpty())
                lines[lastEntry].end = eol;
            lines.insert(lastEntry + 1, entry);
        } else {
            if (!lines.isEmpty() && lines.last().end.isEmpty())
                lines.last().end = eol;
            lines.append(Line{'[' + cp932::encode(section) + ']', eol});
            lines.append(entry);
        }
    }

    QByteArray out;
    out.reserve(original.size() + valueBytes.size() + 64);
    for (const Line &l : lines)
        out += l.text + l.end;

    // A temporary file in the same folder renamed over the old one: a failure
    // leaves the old file whole.
    QSaveFile save(native);
    if (!save.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("設定ファイル %1 に書き込めません: %2").arg(shown, save.errorString()));
    // Before the first byte, so that no other user can read the new text.
    if (m_ownerOnly && !save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        save.cancelWriting();
        throw AppError(QStringLiteral("設定ファイル %1 の読み取りを所有者だけに限れません: %2").arg(shown, save.errorString()));
    }
    if (save.write(out) != out.size() || !save.commit())
        throw AppError(QStringLiteral("設定ファイル %1 に書き込めません: %2").arg(shown, save.errorString()));
}

namespace env {

QStringList localTables(const ProfileFile &file)
{
    QStringList tables;
    for (int i = 1; i <= 99; ++i) {
        const QString name = file.read(kLocalTables, QString::number(i));
        if (name.isEmpty())
            break;
        tables.append(name);
    }
    return tables;
}

}  // namespace env
