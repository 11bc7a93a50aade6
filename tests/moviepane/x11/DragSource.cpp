// Another program to drag a file from, as from a file manager: a small window that, pressed,
// starts a drag of the file URL of the path on its command line, carried by the X server.
//   drag_source PATH
// It says on standard output, a line each, what a user sees of the drag: "pressed" when the
// press reaches its window, "accepted copy" when the window under the pointer takes a copy,
// "refused" when it takes nothing, and "ended <action>" when the drag is over.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

const char* ActionName(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return "copy";
        case Qt::MoveAction:
            return "move";
        case Qt::LinkAction:
            return "link";
        default:
            return "none";
    }
}

void Say(const char* what, Qt::DropAction action) {
    std::printf("%s %s\n", what, ActionName(action));
    std::fflush(stdout);
}

class Source : public QWidget {
public:
    explicit Source(QString path) : path_(std::move(path)) {
        setWindowTitle("Zevrin drag source");
        resize(240, 120);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        std::printf("pressed\n");
        std::fflush(stdout);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            if (action == Qt::IgnoreAction) {
                std::printf("refused\n");
                std::fflush(stdout);
            } else {
                Say("accepted", action);
            }
        });
        // Stays up after the drop: the target reads the URL from this program once it is let go.
        Say("ended", drag->exec(Qt::CopyAction));
    }

private:
    QString path_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drag_source PATH\n");
        return 2;
    }
    Source source(QString::fromLocal8Bit(argv[1]));
    // The top left of the screen: the test keeps its own windows clear of it.
    source.move(40, 40);
    source.show();
    return app.exec();
}
