#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http_server.h"
#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::TLocalHttpServer;

// A small picture with a different colour in every pixel.
std::unique_ptr<TIEBitmap> Gradient(int width, int height) {
  auto picture = std::make_unique<TIEBitmap>(width, height, ie24Bgr);
  TIEBitmap& image = *picture;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = uint8_t(x * 40);
      row[x * 3 + 1] = uint8_t(y * 50);
      row[x * 3 + 2] = uint8_t(200 - x * 10 - y * 5);
    }
  }
  return picture;
}

std::string Encoded(TIEBitmap& picture, int fileType) {
  TPictureIO io;
  io.Bitmap().Assign(picture);
  TIEMemoryStream stream;
  io.SaveToStream(stream, fileType);
  EXPECT_FALSE(io.Aborting);
  return std::string(stream.Data().begin(), stream.Data().end());
}

void ExpectSamePixels(TIEBitmap& expected, TIEBitmap& actual) {
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  ASSERT_EQ(actual.PixelKind(), ie24Bgr);
  for (int y = 0; y < expected.Height(); ++y) {
    const std::vector<uint8_t> want(expected.ScanLine(y), expected.ScanLine(y) + expected.Width() * 3);
    const std::vector<uint8_t> got(actual.ScanLine(y), actual.ScanLine(y) + actual.Width() * 3);
    EXPECT_EQ(got, want) << "row " << y;
  }
}

// The port of a socket that was bound and closed again: nothing listens there.
int ClosedPort() {
  int port = 0;
  {
    TLocalHttpServer probe(TLocalHttpServer::Ok(""));
    port = probe.Port();
  }
  return port;
}

struct TDownloadCase {
  const char* Name;
  int FileType;
  const char* Scheme;
};

TEST(UrlTest, DownloadsPicturesAndReadsThemByContent) {
  const TDownloadCase cases[] = {
      {"png", ioPNG, "http://"}, {"bmp", ioBMP, "HTTP://"}, {"tga", ioTGA, "Http://"}};
  std::unique_ptr<TIEBitmap> picturePtr = Gradient(7, 5);
  TIEBitmap& picture = *picturePtr;
  for (const TDownloadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLocalHttpServer server(TLocalHttpServer::Ok(Encoded(picture, c.FileType)));
    TPictureIO io;
    int finished = 0;
    io.OnFinishWork = [&](void*) { ++finished; };
    const std::string path = std::string("/pictures/x.") + c.Name;
    io.LoadFromFile(c.Scheme + std::string("127.0.0.1:") + std::to_string(server.Port()) + path);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params().FileType, c.FileType);
    EXPECT_EQ(finished, 1);
    ExpectSamePixels(picture, io.Bitmap());
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET " + path + " HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: Mozilla/4.*\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(server.Port())), std::string::npos);
  }
}

TEST(UrlTest, LargeDownloadArrivesWhole) {
  std::unique_ptr<TIEBitmap> picturePtr = Gradient(300, 260);
  TIEBitmap& picture = *picturePtr;  // a BMP body of several 64 KB blocks
  TLocalHttpServer server(TLocalHttpServer::Ok(Encoded(picture, ioBMP)));
  TPictureIO io;
  io.LoadFromUrl("http://127.0.0.1:" + std::to_string(server.Port()) + "/big.bmp");
  ASSERT_FALSE(io.Aborting);
  ExpectSamePixels(picture, io.Bitmap());
}

TEST(UrlTest, ProxyGetsTheWholeAddressAndTheCredentials) {
  std::unique_ptr<TIEBitmap> picturePtr = Gradient(4, 3);
  TIEBitmap& picture = *picturePtr;
  TLocalHttpServer proxy(TLocalHttpServer::Ok(Encoded(picture, ioPNG)));
  TPictureIO io;
  io.ProxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
  io.ProxyUser = "viewer";
  io.ProxyPassword = "s3cret";
  // Nothing listens on port 9; only the proxy is ever contacted.
  io.LoadFromUrl("http://127.0.0.1:9/a.png");
  ASSERT_FALSE(io.Aborting);
  ExpectSamePixels(picture, io.Bitmap());
  const std::vector<std::string> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("GET http://127.0.0.1:9/a.png HTTP/1.1\r\n", 0), 0u) << requests[0];
  // Basic credentials: base64 of "viewer:s3cret".
  EXPECT_NE(requests[0].find("Proxy-Authorization: Basic dmlld2VyOnMzY3JldA=="), std::string::npos)
      << requests[0];
}

TEST(UrlTest, FailuresSetAborting) {
  std::unique_ptr<TIEBitmap> picturePtr = Gradient(40, 30);
  TIEBitmap& picture = *picturePtr;
  const std::string png = Encoded(picture, ioPNG);
  TLocalHttpServer good(TLocalHttpServer::Ok(png));
  TLocalHttpServer cut(TLocalHttpServer::CutShort(png));
  TLocalHttpServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(png.size()) +
                           "\r\nConnection: close\r\n\r\n" + png);
  TLocalHttpServer notPicture(TLocalHttpServer::Ok("<html>no picture here</html>"));
  const std::string goodHost = "127.0.0.1:" + std::to_string(good.Port());
  struct TCase {
    const char* Why;
    std::string Url;
  } cases[] = {
      {"no slash after the host", "http://" + goodHost},
      {"other scheme", "ftp://" + goodHost + "/x.png"},
      {"no scheme", goodHost + "/x.png"},
      {"connection refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.png"},
      {"server closes mid-body", "http://127.0.0.1:" + std::to_string(cut.Port()) + "/x.png"},
      {"error status", "http://127.0.0.1:" + std::to_string(missing.Port()) + "/x.png"},
      {"body is no picture", "http://127.0.0.1:" + std::to_string(notPicture.Port()) + "/x.png"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TPictureIO io;
    int finished = 0;
    io.OnFinishWork = [&](void*) { ++finished; };
    io.LoadFromUrl(c.Url);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(finished, 1);
    EXPECT_NE(io.Bitmap().Width(), picture.Width());
  }
  EXPECT_TRUE(good.Requests().empty());  // the malformed addresses never reached it
}

}  // namespace
}  // namespace velmora
