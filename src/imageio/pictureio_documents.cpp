// Multi-page PostScript and PDF documents of the input/output component: a document file
// stays open between pages, so a fax of many pages becomes one document.
#include <cstdio>
#include <memory>

#include "codecs/pdf/pdf_writer.h"
#include "codecs/ps/ps_writer.h"
#include "imageio/pictureio.h"

namespace velmora {

struct TPictureIO::TMultiPageDocs {
  std::unique_ptr<TIEFileStream> psFile;
  TPsDocument ps;
  std::unique_ptr<TIEFileStream> pdfFile;
  std::unique_ptr<TPdfDocument> pdf;
};

namespace {

void ConvertForDocument(TIEBitmap& image) {
  const TIEPixelKind kind = image.PixelKind();
  if (kind != ie24Bgr && kind != ie1Bit && kind != ieNoPixels) image.ConvertTo(ie24Bgr);
}

}  // namespace

void TPictureIO::CreatePSFile(const std::string& fileName) {
  ClosePSFile();
  if (!docs_) docs_ = std::make_shared<TMultiPageDocs>();
  Aborting = true;
  try {
    docs_->psFile = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Create);
    docs_->ps = BeginPs(*docs_->psFile, params_);
    Aborting = false;
  } catch (...) {
    docs_->psFile.reset();
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::SaveToPS() {
  if (!docs_ || !docs_->psFile) {
    Aborting = true;
    FinishWork();
    return;
  }
  Aborting = false;
  ConvertForDocument(*image_);
  TIEProgressRecord progress = MakeProgress();
  try {
    AddPsPage(docs_->ps, *docs_->psFile, *image_, progress, params_);
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::ClosePSFile() {
  if (!docs_ || !docs_->psFile) return;
  std::unique_ptr<TIEFileStream> file = std::move(docs_->psFile);
  Aborting = false;
  try {
    EndPs(docs_->ps, *file);
    if (!file->Flush()) Aborting = true;
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::CreatePDFFile(const std::string& fileName) {
  ClosePDFFile();
  if (!docs_) docs_ = std::make_shared<TMultiPageDocs>();
  Aborting = true;
  try {
    docs_->pdfFile = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Create);
    docs_->pdf = BeginPdf();
    Aborting = false;
  } catch (...) {
    docs_->pdfFile.reset();
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::SaveToPDF() {
  if (!docs_ || !docs_->pdf) {
    Aborting = true;
    FinishWork();
    return;
  }
  Aborting = false;
  ConvertForDocument(*image_);
  TIEProgressRecord progress = MakeProgress();
  try {
    AddPdfPage(*docs_->pdf, *image_, params_, progress);
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::ClosePDFFile() {
  if (!docs_ || !docs_->pdfFile) return;
  std::unique_ptr<TIEFileStream> file = std::move(docs_->pdfFile);
  std::unique_ptr<TPdfDocument> doc = std::move(docs_->pdf);
  Aborting = false;
  try {
    EndPdf(*doc, *file, params_);
    if (!file->Flush()) Aborting = true;
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::CloseMultiPageDocuments() noexcept {
  try {
    ClosePSFile();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora: closing a PostScript document failed: %s\n", e.what());
  }
  try {
    ClosePDFFile();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora: closing a PDF document failed: %s\n", e.what());
  }
}

}  // namespace velmora
