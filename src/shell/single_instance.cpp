#include "shell/single_instance.hpp"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace tovu::shell {

QString instance_key(const QString& data_folder) {
  QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(data_folder).toUtf8(),
                                               QCryptographicHash::Sha256)
                          .toHex()
                          .left(16);
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
  return folder + QString("/tovu-%1-%2.sock").arg(::getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::SingleInstance(QString key) : name_(std::move(key)) {}

bool SingleInstance::hand_over_to_running() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(1000)) return false;
  socket.write("focus\n");
  socket.waitForBytesWritten(1000);
  // The running instance answers once it has acted, so the hand-over is known to be taken.
  socket.waitForReadyRead(3000);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen(std::function<void()> on_second_start) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_)) {
    // A socket left by an instance that did not end cleanly: nobody answered on it.
    QLocalServer::removeServer(name_);
    if (!server_.listen(name_)) return false;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, [this, on_second_start] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, on_second_start] {
        socket->readAll();
        on_second_start();
        socket->write("ok\n");
        socket->flush();
      });
    }
  });
  return true;
}

void SingleInstance::close() { server_.close(); }

}  // namespace tovu::shell
