// The "关于" page: the links (to sections of the README built into the program), the notes, and
// the music that plays on the first mouse move over the notes.
#include "ui/main/about_page.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "job/control_names.h"
#include "platform/paths.h"
#include "platform/window_runtime.h"
#include "ui/main/tab_page_layout.h"

// The README is compiled into the program; a static library needs its resources registered.
static void registerReadme() { Q_INIT_RESOURCE(readme); }

namespace lanjing {
namespace {

// Where the three links lead, all in this one table. The project has no web site, so each one
// opens a section of the README ("readme:<section>"); a web address here is opened as it is.
const struct {
    const char* control;
    const char* caption;
    int left;
    const char* target;
} kLinks[] = {
    {controls::kLink3, "检查更新", 17, "readme:updates"},
    {controls::kLink1, "捐助作者", 112, "readme:support"},
    {controls::kLink2, "百度博客", 207, "readme:news"},
};

constexpr const char* kReadmePrefix = "readme:";
constexpr const char* kMusicFile = "大蛇.wei";

const char* const kNotes[] = {
    "本软件用 C++ 编写，基于 Qt 与 SQLite",
    "",
    "注意：必须安装“python-3.4.0.msi”后才可正常使用软件",
    "",
    "使用说明：本软件用于硬盘整理，会将重复的文件列出",
    "以方便删除，清出硬盘空间",
    "在弹出Python命令提示符窗口时不要关闭它",
    "完成任务后会自动结束掉，耐心等待100%就好了",
    "",
    "如果你觉得本软件对你有所帮助",
    "可以给作者点捐助或建议……",
    "联系与建议：见随程序附带的 README 中的 Support 一节（点上方“捐助作者”）",
    "本软件免费，无需付费，也没有捐助账号",
    "岚镜开发组 2026-12",
};

QString notesText() {
    QStringList lines;
    for (const char* line : kNotes) lines << QString::fromUtf8(line);
    return lines.join(QLatin1Char('\n'));
}

void openLink(const QString& target) {
    if (!target.startsWith(QLatin1String(kReadmePrefix))) {
        QDesktopServices::openUrl(QUrl(target));
        return;
    }
    const std::string folder = privateTempDirectory();
    if (folder.empty()) return;
    const std::string page = writeReadmeSection(target.mid(int(std::strlen(kReadmePrefix))).toStdString(), folder);
    if (!page.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(page.c_str())));
}

// The notes' mouse events: the first move starts the music, a double-click stops it for good.
class NotesSound : public QObject {
public:
    NotesSound(QPlainTextEdit* notes, WindowRuntime& window, std::string musicPath)
        : QObject(notes), window_(window), musicPath_(std::move(musicPath)) {
        notes->viewport()->setMouseTracking(true);
        notes->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            onAboutTextMouseMove();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            onAboutTextDoubleClick();
        }
        return false;
    }

private:
    void onAboutTextMouseMove() {
        if (musicPlayed_) return;
        musicPlayed_ = true;  // set before the attempt: a file that cannot play is not retried
        window_.playMusicFile(musicPath_);
    }
    void onAboutTextDoubleClick() { window_.stopSound(); }

    WindowRuntime& window_;
    std::string musicPath_;
    bool musicPlayed_ = false;
};

}  // namespace

void buildAboutPage(QWidget* page, WindowRuntime& window, const std::string& programDir) {
    for (const auto& link : kLinks) {
        auto* label = new QLabel(page);
        label->setObjectName(QString::fromUtf8(link.control));
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(QString::fromUtf8(link.target), QString::fromUtf8(link.caption)));
        label->setAlignment(Qt::AlignCenter);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setToolTip(QString::fromUtf8(link.target));
        QObject::connect(label, &QLabel::linkActivated, label, openLink);
        placeOnTabPage(label, QRect(link.left, 30, 72, 32));
    }

    auto* notes = new QPlainTextEdit(page);
    notes->setObjectName(QString::fromUtf8(controls::kAboutText));
    notes->setReadOnly(true);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notes->setPlainText(notesText());
    placeOnTabPage(notes, QRect(9, 69, 278, 236));
    new NotesSound(notes, window, ensureTrailingSeparator(programDir) + kMusicFile);
}

std::string writeReadmeSection(const std::string& section, const std::string& folder) {
    static const bool registered = [] {
        registerReadme();
        return true;
    }();
    (void)registered;
    // The section name becomes part of a file name: plain letters, digits and "-" only.
    const bool plain = !section.empty() && std::all_of(section.begin(), section.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    QFile readme(QStringLiteral(":/lanjing/README.md"));
    if (!plain || !readme.open(QIODevice::ReadOnly)) return std::string();
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));

    // The section runs from its "## " heading to the next heading of the same or a higher level.
    const QString wanted = QString::fromUtf8(section.c_str());
    QStringList body;
    bool inside = false;
    for (const QString& line : lines) {
        const bool heading = line.startsWith(QLatin1String("# ")) || line.startsWith(QLatin1String("## "));
        if (heading && inside) break;
        if (heading && line.startsWith(QLatin1String("## ")) &&
            line.mid(3).trimmed().startsWith(wanted, Qt::CaseInsensitive))
            inside = true;
        if (inside) body << line;
    }
    if (body.isEmpty()) return std::string();

    QTextDocument document;
    document.setMarkdown(body.join(QLatin1Char('\n')));
    document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("岚镜 README: ") + body.first().mid(3).trimmed());
    const QByteArray html = document.toHtml().toUtf8();

    const std::string path = ensureTrailingSeparator(folder) + "README-" + section + ".html";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(html.constData(), html.size());
    out.close();
    return out ? path : std::string();
}

}  // namespace lanjing
