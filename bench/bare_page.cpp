// The smallest window a Qt WebEngine app can show: one view with a line of text, shown at
// once. bench/run.mjs measures the app's window against it.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1440, 900);
  view.setHtml("<!doctype html><html><head><title>bare</title></head>"
               "<body><h1>Bare page</h1></body></html>");
  view.show();
  return app.exec();
}
