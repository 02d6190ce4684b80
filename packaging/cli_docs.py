#!/usr/bin/env python3
"""The manual page and the bash completion of meisi-cli, made from its own
--help, so that the three never disagree.

    cli_docs.py HELP.txt VERSION OUT.1 OUT.bash
"""
import re
import sys

OPTION = re.compile(r'(--[a-z][a-z0-9-]*)(?:\s+([^\s\[\]|]+(?:\|[^\s\[\]|]+)+))?')


def parse(text):
    """(usage line, [(command, [lines])], [global option lines], [closing lines])"""
    lines = text.rstrip('\n').split('\n')
    usage = lines[0].split(':', 1)[1].strip()
    commands, globals_, closing = [], [], []
    part = 'head'
    for line in lines[1:]:
        if line == 'コマンド:':
            part = 'commands'
            continue
        if part == 'commands':
            if not line:
                part = 'globals'
                continue
            m = re.match(r'  ([a-z]+)\b', line)
            if m:
                commands.append((m.group(1), [line[2:]]))
            else:
                commands[-1][1].append(line)
        elif part == 'globals':
            if not line:
                part = 'closing'
                continue
            globals_.append(line.strip())
        elif part == 'closing' and line:
            closing.append(line)
    return usage, commands, globals_, closing


def options_of(lines):
    """Options named in the lines, each with its fixed values (x|y) if any."""
    found = {}
    for line in lines:
        for opt, values in OPTION.findall(line):
            found.setdefault(opt, [])
            if values:
                found[opt] = values.split('|')
    return found


WIDE = re.compile('([\u3000-\u9fff\uff00-\uffef])')


def roff(s):
    s = s.replace('\\', '\\e')
    s = s.replace('-', '\\-')
    return ('\\&' + s) if s.startswith(('.', "'")) else s


def manual(usage, commands, globals_, closing, version):
    out = [
        '.TH MEISI\\-CLI 1 "" "meisi %s" "名簿"' % version,
        '.\\" Japanese has no blanks to break at: no hyphens, ragged right.',
        '.nh',
        '.ad l',
        '.SH NAME',
        'meisi\\-cli \\- 名刺の名簿をコマンドラインで使う'
        ' (command-line tool of the meisi business-card roster)',
        '.SH 書式',
        '.B meisi\\-cli',
        roff(usage.split(' ', 1)[1]),
        '.SH 説明',
        '.B meisi\\-cli',
        'は、名簿プログラム meisi と同じ名簿（Firebird データベース）を画面なしで使います。'
        'カードの検索、登録、ファイルへの出力と取り込み、はがきの PDF 印刷、変更履歴、'
        'バックアップと復元ができます。名簿は環境ファイルのカレントデータベース、または',
        '.B \\-\\-roster',
        'で指定したものです。メッセージはすべて日本語で標準エラーに出力します。',
        '.SH コマンド',
    ]
    for name, lines in commands:
        # The syntax: the first line up to a wide gap, and the lines indented
        # less than the descriptions; the rest describes it.
        m = re.match(r'(\S.*?\S)\s{2,}(\S.*)$', lines[0])
        syntax, rest = ([m.group(1)], [m.group(2)]) if m else ([lines[0]], [])
        for line in lines[1:]:
            if not rest and len(line) - len(line.lstrip()) < 20:
                syntax.append(line.strip())
            else:
                rest.append(line.strip())
        out += ['.TP', '.B ' + roff(' '.join(syntax))]
        out += '\n.br\n'.join(roff(x) for x in rest).split('\n') if rest else [roff(name)]
    out += ['.SH オプション']
    for line in globals_:
        m = re.match(r'(\S+(?: \S+)?)\s{2,}(\S.*)$', line)
        if m:
            out += ['.TP', '.B ' + roff(m.group(1)), roff(m.group(2))]
    out += [
        '.TP', '.B \\-h, \\-\\-help', 'この使い方を出力します。',
        '.SH 終了ステータス',
    ]
    out += [roff(x) for x in closing]
    out += [
        '.SH 環境変数',
        '.TP', '.B TAMSEL_DRIVES',
        'ドライブ文字の対応表のフォルダー（既定 ~/.local/share/tamsel/drives）。'
        'その中の a〜z のフォルダーが各ドライブのルートです。',
        '.TP', '.B XDG_CONFIG_HOME, XDG_DATA_HOME',
        'パッケージで入れたプログラムの利用者ごとの環境ファイルとローカルデータベースの場所。',
        '.SH ファイル',
        '.TP', '.I ~/.config/meisi/kankyo_meisi.ini',
        'パッケージで入れたプログラムの環境ファイル（初回起動時に作成、所有者だけが読み書き可）。',
        '.TP', '.I /usr/lib/meisi/tamsel',
        'プログラム一式（tamsel_setup がドライブにコピーするもの）。',
        '.SH 関連項目',
        '.BR meisi (1),',
        '.BR tamsel_setup (1),',
        '.BR gbak (1)',
    ]
    # Japanese breaks between any two characters: tell the formatter so.
    out = [line if line.startswith(('.TH', '.\\"')) else WIDE.sub(lambda m: m.group(1) + '\\:', line) for line in out]
    return '\n'.join(out) + '\n'


def completion(commands, globals_):
    per = {}
    for name, lines in commands:
        opts = per.setdefault(name, {})
        for k, v in options_of(lines).items():
            if v or k not in opts:
                opts[k] = v
    glob = options_of(globals_)
    glob.setdefault('--help', [])
    files = '--ini | --roster | --pdf | --dict | --import | --office'
    out = [
        '# bash completion for meisi-cli (made from meisi-cli --help)',
        '_meisi_cli()',
        '{',
        '    local cur prev words cword',
        '    _init_completion || return',
        '    local cmd="" i',
        '    for ((i = 1; i < cword; i++)); do',
        '        case ${words[i]} in',
        '            --ini | --roster) ((i++)) ;;',
        '            -*) ;;',
        '            *) cmd=${words[i]}; break ;;',
        '        esac',
        '    done',
        '    case $prev in',
        '        %s)' % files,
        '            _filedir',
        '            return',
        '            ;;',
        '    esac',
        '    if [[ -z $cmd ]]; then',
        '        if [[ $cur == -* ]]; then',
        '            COMPREPLY=($(compgen -W "%s" -- "$cur"))' % ' '.join(sorted(glob)),
        '        else',
        '            COMPREPLY=($(compgen -W "%s" -- "$cur"))' % ' '.join(sorted(per)),
        '        fi',
        '        return',
        '    fi',
        '    case $cmd:$prev in',
    ]
    for name in sorted(per):
        for k, v in sorted(per[name].items()):
            if v:
                out += ['        %s:%s)' % (name, k),
                        '            COMPREPLY=($(compgen -W "%s" -- "$cur"))' % ' '.join(v),
                        '            return', '            ;;']
    out += ['    esac', '    case $cmd in']
    for name in sorted(per):
        words = ' '.join(sorted(per[name]))
        if name == 'cards':
            out += ['        cards)',
                    '            if [[ $cur == -* ]]; then',
                    '                COMPREPLY=($(compgen -W "%s" -- "$cur"))' % words,
                    '            else',
                    '                COMPREPLY=($(compgen -W "add" -- "$cur"))',
                    '            fi',
                    '            ;;']
            continue
        out += ['        %s)' % name]
        if words:
            out += ['            if [[ $cur == -* ]]; then',
                    '                COMPREPLY=($(compgen -W "%s" -- "$cur"))' % words,
                    '            else',
                    '                _filedir',
                    '            fi']
        else:
            out += ['            _filedir']
        out += ['            ;;']
    out += ['    esac', '}', 'complete -F _meisi_cli meisi-cli', '']
    return '\n'.join(out)


def main():
    help_path, version, man_path, bash_path = sys.argv[1:5]
    with open(help_path, encoding='utf-8') as f:
        usage, commands, globals_, closing = parse(f.read())
    with open(man_path, 'w', encoding='utf-8') as f:
        f.write(manual(usage, commands, globals_, closing, version))
    with open(bash_path, 'w', encoding='utf-8') as f:
        f.write(completion(commands, globals_))


if __name__ == '__main__':
    main()
