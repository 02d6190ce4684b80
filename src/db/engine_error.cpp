/*
 * Maps exceptions to the user's message: engineSentence turns engine error codes into Japanese
 * sentences, describeError picks the text by exception type, and withEngineDetails puts a caller's
 * sentence before the engine's. Conflicts and duplicate keys are tested before the code switch, so
 * their sentence wins for any of their codes.
 */
#include "engine_error.h"

#include "firebird.h"

#include <QRegularExpression>

#include <ibase.h>

namespace {

bool containsJapanese(const QString &s)
{
    // Any character from U+3000 up counts (Japanese punctuation, kana, kanji and more), so a text
    // already written for the user is recognised; plain ASCII is not.
    for (const QChar c : s)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

QString hostOf(const QString &text)
{
    // From text such as host "srv1" it returns srv1; when nothing matches it returns an empty
    // string.
    static const QRegularExpression re(QStringLiteral("host \"([^\"]+)\""));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

bool isUpdateConflict(const fb::DbError &e)
{
    switch (e.code()) {
    case isc_deadlock:
    case isc_update_conflict:
    case isc_lock_conflict:
    case isc_lock_timeout:
        return true;
    default:
        return false;
    }
}

bool isDuplicateKeyError(const fb::DbError &e) { return e.code() == isc_unique_key_violation || e.code() == isc_no_dup; }

bool isConnectionLost(const fb::DbError &e)
{
    switch (e.code()) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_shutdown:
    case isc_net_server_shutdown:
        return true;
    default:
        // With none of the listed codes, SQLSTATE 08006 (connection failure) or 08003 (connection
        // does not exist) still counts as lost.
        return e.sqlState() == QLatin1String("08006") || e.sqlState() == QLatin1String("08003");
    }
}

QString engineSentence(const fb::DbError &e)
{
    const QString text = e.message();
    if (isUpdateConflict(e))
        return QStringLiteral("他の端末が同じデータを更新中のため、処理できませんでした。しばらく待ってからもう一度実行して下さい。");
    if (isDuplicateKeyError(e))
        return QStringLiteral("同じ番号・名前のデータが既に登録されているため、登録できませんでした。表示を更新してからもう一度実行して下さい。");
    switch (e.code()) {
    case isc_login:
        return QStringLiteral("名簿のサーバーにログインできません。環境ファイルの［データベース接続］の USER と PASSWORD が、サーバーの利用者と合っているか確かめて下さい。");
    case isc_network_error:
    case isc_net_connect_err:
    case isc_net_lookup_err:
    case isc_net_connect_listen_err: {
        const QString host = hostOf(text);
        // An unknown host leaves %1 empty; a known one is shown inside 「」.
        return QStringLiteral("名簿のサーバー%1に接続できません。サーバーが動いているか、サーバー名とポート番号が正しいか、ネットワークにつながっているかを確かめて下さい。")
            .arg(host.isEmpty() ? QString() : QStringLiteral("「%1」").arg(host));
    }
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_net_server_shutdown:
        return QStringLiteral("名簿のサーバーとの接続が切れました。この操作は行われず、確定していない変更は登録されていません。次の操作で自動的に接続し直します。つながらないときはサーバーとネットワークを確かめて下さい。");
    case isc_shutdown:
        return QStringLiteral("名簿のデータベースが停止されています。管理者に確かめて下さい。");
    case isc_io_error:
    case isc_io_open_err:
    case isc_io_create_err:
        // These codes share one sentence unless the engine's text names the lock file or a missing
        // file.
        if (text.contains(QLatin1String("\"lock\"")))
            return QStringLiteral("名簿ファイルを開けません。他のプログラムが名簿ファイルを使用中か、名簿ファイルのフォルダーに書き込みの権限がありません。共有する名簿はサーバーに置いて下さい。");
        if (text.contains(QLatin1String("No such file")))
            return QStringLiteral("名簿ファイルがありません。名簿の選択でファイル名を確かめて下さい。");
        return QStringLiteral("名簿ファイルを読み書きできません。ファイルがあるか、読み書きの権限があるかを確かめて下さい。");
    case isc_bad_db_format:
        return QStringLiteral("指定されたファイルは名簿ファイルではありません。名簿の選択でファイル名を確かめて下さい。");
    case isc_no_priv:
        return QStringLiteral("名簿のこの操作を行う権限がありません。管理者に確かめて下さい。");
    case isc_read_only_database:
        return QStringLiteral("名簿は読み取り専用です。変更は登録できません。");
    case isc_foreign_key:
        return QStringLiteral("関連するデータがあるため、この変更はできません。");
    case isc_arith_except:
    case isc_string_truncation:
        return QStringLiteral("入力された値が長すぎるか大きすぎるため、登録できませんでした。");
    default:
        // On empty, describeError shows its general sentence instead.
        return {};
    }
}

UserMessage describeError(std::exception_ptr ep)
{
    try {
        std::rethrow_exception(ep);
    } catch (const fb::DbError &e) {
        // Code 0 with Japanese text is an error this layer wrote for the user, as the roster-mark
        // refusal is, so it is shown as it stands.
        if (e.code() == 0 && containsJapanese(e.message()))
            return {e.message(), e.details()};
        const QString s = engineSentence(e);
        if (!s.isEmpty())
            return {s, e.message()};
        return {QStringLiteral("データベースの処理中にエラーが発生しました。処理は中断されました。"), e.message()};
    } catch (const AppError &e) {
        if (containsJapanese(e.message()))
            return {e.message(), e.details()};
        return {QStringLiteral("予期しないエラーが発生しました。処理は中断されました。"), e.message()};
    } catch (const std::bad_alloc &) {
        return {QStringLiteral("メモリーが足りないため、処理を中断しました。他のプログラムを閉じてからもう一度実行して下さい。"), QString()};
    } catch (const std::exception &e) {
        return {QStringLiteral("予期しないエラーが発生しました。処理は中断されました。"), QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {QStringLiteral("予期しないエラーが発生しました。処理は中断されました。"), QString()};
    }
}

AppError withEngineDetails(const QString &sentence, const AppError &cause)
{
    QString inner;
    QString details = cause.details();
    // An engine error gives its sentence and moves its text to the details. A Japanese AppError
    // becomes the inner sentence and keeps its details. Any other message goes to the details
    // only.
    if (const auto *db = dynamic_cast<const fb::DbError *>(&cause)) {
        inner = engineSentence(*db);
        details = db->message();
    } else if (containsJapanese(cause.message())) {
        inner = cause.message();
    } else {
        details = cause.message();
    }
    QString text = sentence;
    // The inner sentence is added on a new line unless it is empty or equals the caller's
    // sentence; a caller's sentence over an update conflict, for example, reads as two lines.
    if (!inner.isEmpty() && inner != sentence)
        text += QLatin1Char('\n') + inner;
    return AppError(text, details);
}
