// Turns a user guide written in Markdown into a PDF with Qt's own writer:
// make-guide GUIDE.md OUTPUT.pdf (images are found beside the guide).
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

#include <cstdio>

// Reads the Markdown guide named by argv[1], lays it out in a QTextDocument and prints it to the
// PDF named by argv[2]. Returns 2 on a wrong argument count, 1 if the guide cannot be opened, and
// 0 otherwise.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: make-guide GUIDE.md OUTPUT.pdf\n", stderr);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    // The trailing slash makes the URL name the guide's folder itself, so relative image names
    // resolve inside it; without the slash, resolving would replace the folder's last path
    // component.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath() + u'/'));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(11);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QStringLiteral("h1 { color: #1E2630; } h2 { color: #2F7DD1; } code { color: #333; }"));
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("Presenter"));
    pdf.setCreator(QStringLiteral("Presenter"));
    // Pictures as wide as the text, not as wide as the screen they show.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                QTextImageFormat image = format.toImageFormat();
                // The picture is loaded here from the resolved path so that its real pixel size is
                // known before layout.
                const QImage picture(document.baseUrl().resolved(QUrl(image.name())).toLocalFile());
                // Pictures that cannot be loaded keep the document's default handling; the
                // zero-width test also keeps the height division below from dividing by zero.
                if (picture.isNull() || picture.width() == 0)
                    continue;
                // Registering the loaded picture under the name the Markdown uses lets the
                // document draw this copy when it prints.
                document.addResource(QTextDocument::ImageResource, QUrl(image.name()), picture);
                image.setWidth(420);
                // The height keeps the aspect ratio: a 1600×900 screenshot becomes 420 wide and
                // 420 * 900 / 1600 = 236.25 high.
                image.setHeight(420.0 * picture.height() / picture.width());
                QTextCursor cursor(&document);
                // Selecting exactly the fragment's span and applying the format is what changes
                // the document; editing the local format copy alone would leave the printed image
                // unchanged.
                cursor.setPosition(it.fragment().position());
                cursor.setPosition(it.fragment().position() + it.fragment().length(), QTextCursor::KeepAnchor);
                cursor.setCharFormat(image);
            }
        }
    // Printing paginates onto the A4 pages with the 18 mm margins set above.
    document.print(&pdf);
    return 0;
}
