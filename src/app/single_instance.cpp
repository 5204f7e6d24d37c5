#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace velmora {

namespace {

constexpr int kWaitMs = 3000;  // a running copy busy decoding still answers within this
constexpr qint64 kMaxRequest = 64 * 1024;

}  // namespace

QString SingleInstanceSocketPath() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath("velmora.socket");
  return QDir(QDir::tempPath()).filePath(QString("velmora-%1.socket").arg(::getuid()));
}

TSingleInstance::TSingleInstance(std::function<void(const QString& path)> handOver, QObject* parent)
    : QObject(parent), handOver_(std::move(handOver)) {}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();
}

bool TSingleInstance::HandOverToRunning(const QString& path, const QString& socketPath) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kWaitMs)) return false;
  const QByteArray request = path.isEmpty() ? QByteArray("SHOW\n") : "OPEN " + path.toUtf8() + "\n";
  socket.write(request);
  if (!socket.waitForBytesWritten(kWaitMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kWaitMs)) return false;
  }
  return socket.readLine() == "OK\n";
}

bool TSingleInstance::Listen(const QString& socketPath) {
  if (server_) return true;
  // Listening would replace the socket of a copy that runs: ask first. A socket file left
  // by a copy that crashed answers nobody and is taken over.
  {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(500)) return false;
  }
  QLocalServer::removeServer(socketPath);
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);  // the socket is this user's only
  if (!server->listen(socketPath)) {
    delete server;
    return false;
  }
  server_ = server;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (server_->hasPendingConnections()) TakeConnection();
  });
  return true;
}

void TSingleInstance::TakeConnection() {
  QLocalSocket* socket = server_->nextPendingConnection();
  if (!socket) return;
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > kMaxRequest) socket->abort();  // no line ever comes
      return;
    }
    QByteArray line = socket->readLine(kMaxRequest);
    line.chop(1);
    QString path;
    if (line.startsWith("OPEN ")) path = QString::fromUtf8(line.mid(5));
    else if (line != "SHOW") return socket->abort();
    socket->write("OK\n");
    socket->flush();
    socket->disconnectFromServer();
    handOver_(path);
  });
}

}  // namespace velmora
