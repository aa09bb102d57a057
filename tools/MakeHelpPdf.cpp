// Build step: turns the project's help text (Markdown) into postwarden.pdf.
// Runs without any display.
//
//   postwarden_make_help HELP.md OUTPUT.pdf SITE_URL
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

namespace {

int Fail(const QString& what) {
    std::fprintf(stderr, "postwarden_make_help: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Fonts and painting only: never a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        return Fail(QStringLiteral("usage: postwarden_make_help HELP.md OUTPUT.pdf SITE_URL"));
    }

    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        return Fail(args[1] + QStringLiteral(": ") + source.errorString());
    }
    QString text = QString::fromUtf8(source.readAll());
    text.replace(QStringLiteral("@POSTWARDEN_SITE_URL@"), args[3]);

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; }"));
    document.setMarkdown(text);

    // Written to a temporary file and renamed, so a failed run leaves no
    // half-made document for the build to take as done.
    QSaveFile output(args[2]);
    if (!output.open(QIODevice::WriteOnly)) {
        return Fail(args[2] + QStringLiteral(": ") + output.errorString());
    }
    {
        QPdfWriter writer(&output);
        writer.setTitle(QStringLiteral("Postwarden Help"));
        writer.setCreator(QStringLiteral("Postwarden"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        document.print(&writer);
    }
    if (output.size() == 0 || !output.commit()) {
        return Fail(args[2] + QStringLiteral(": cannot write the document"));
    }
    return 0;
}
