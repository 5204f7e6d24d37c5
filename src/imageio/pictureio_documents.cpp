// Multi-page documents of the input/output component: PostScript and PDF files stay open
// between pages, so a fax of many pages becomes one document; pages of TIFF files are
// inserted or replaced in place.
#include <cstdio>
#include <exception>
#include <memory>

#include "codecs/pdf/pdf_writer.h"
#include "codecs/ps/ps_writer.h"
#include "codecs/tiff/tiffilt.h"
#include "imageio/ie_file_edit.h"
#include "imageio/pictureio.h"

namespace velmora {


// Keeps one PostScript and one PDF file open across calls so that pages can be appended one at a
// time, and edits single pages of TIFF files through a copy. A public call first offers itself to
// a worker thread; if none takes it, the body runs here, inside RunDocumentStep or EditTiffFile,
// which set Aborting and end with the finish step. A set stream pointer marks a document as open,
// and closing moves it out. PostScript pages are written with the stream at hand, while the PDF
// stream is handed to the writer at the close.
struct TPictureIO::TMultiPageDocs {
  std::unique_ptr<TIEFileStream> psFile;
  TPsDocument ps;
  std::unique_ptr<TIEFileStream> pdfFile;
  std::unique_ptr<TPdfDocument> pdf;
};

// Runs one document step with the component's failure rules: Aborting while it runs,
// cleared on success; an exception propagates after the finish step.
template <typename Step>
void TPictureIO::RunDocumentStep(Step&& step) {
  BeginOperation();
  Aborting = true;
  try {
    // The step returns true for success. A step that called Fail has already left its reason, so
    // the general text below fills in only for a silent failure.
    Aborting = !step();
    if (Aborting && AbortReason.empty()) AbortReason = "the document could not be written";
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    FinishWork();
    // On a worker this ends in the thread's own catch; on the caller's thread it reaches the
    // caller, after the finish step has run.
    throw;
  }
  FinishWork();
}

TPictureIO::TMultiPageDocs& TPictureIO::Docs() {
  if (!docs_) docs_ = std::make_shared<TMultiPageDocs>();
  return *docs_;
}

void TPictureIO::ConvertForDocument() {
  const TIEPixelKind kind = image_->PixelKind();
  // One-bit and 24-bit pictures go to the writers as they are. Other kinds are converted in place,
  // so the component's own picture is 24-bit afterwards.
  if (kind != ie24Bgr && kind != ie1Bit && kind != ieNoPixels) image_->ConvertTo(ie24Bgr);
}

void TPictureIO::CreatePSFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { CreatePSFile(fileName); })) return;
  // Closing is a full step of its own, so replacing an open document runs the finish step twice:
  // once for the old file and once for the new one.
  ClosePsDocument();
  TMultiPageDocs& d = Docs();
  RunDocumentStep([&] {
    d.psFile = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Create);
    d.ps = BeginPs(*d.psFile, params_);
    return true;
  });
}

void TPictureIO::SaveToPS() {
  if (RunOnWorker([this] { SaveToPS(); })) return;
  TMultiPageDocs& d = Docs();
  RunDocumentStep([&] {
    // The comma expression records the reason first and then yields false, the step's result.
    if (!d.psFile) return Fail("no PostScript document is open"), false;
    ConvertForDocument();
    TIEProgressRecord progress = MakeProgress();
    // RunDocumentStep set Aborting before this step. It is cleared here so that a true value after
    // AddPsPage can only mean that this page failed or was stopped.
    Aborting = false;
    AddPsPage(d.ps, *d.psFile, *image_, progress, params_);
    return !Aborting;
  });
}

bool TPictureIO::ClosePsDocument() {
  if (!docs_ || !docs_->psFile) return false;
  // Once the stream is moved out, the document counts as closed even if EndPs throws, and a second
  // close returns false.
  std::unique_ptr<TIEFileStream> file = std::move(docs_->psFile);
  // The file is closed before the finish step reports the document done.
  RunDocumentStep([&] {
    EndPs(docs_->ps, *file);
    const bool flushed = file->Flush();
    file.reset();
    return flushed;
  });
  return true;
}

// With no document open nothing happens; a worker still finishes, so the caller learns
// that the call has ended.
void TPictureIO::ClosePSFile() {
  if (RunOnWorker([this] {
        if (!ClosePsDocument()) FinishWork();
      }))
    return;
  ClosePsDocument();
}

void TPictureIO::CreatePDFFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { CreatePDFFile(fileName); })) return;
  ClosePdfDocument();
  TMultiPageDocs& d = Docs();
  RunDocumentStep([&] {
    d.pdfFile = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Create);
    // BeginPdf gets no stream: the file created above stays unused until ClosePdfDocument passes
    // it to EndPdf.
    d.pdf = BeginPdf();
    return true;
  });
}

void TPictureIO::SaveToPDF() {
  if (RunOnWorker([this] { SaveToPDF(); })) return;
  TMultiPageDocs& d = Docs();
  RunDocumentStep([&] {
    if (!d.pdf) return Fail("no PDF document is open"), false;
    ConvertForDocument();
    TIEProgressRecord progress = MakeProgress();
    Aborting = false;
    AddPdfPage(*d.pdf, *image_, params_, progress);
    return !Aborting;
  });
}

bool TPictureIO::ClosePdfDocument() {
  if (!docs_ || !docs_->pdfFile) return false;
  std::unique_ptr<TIEFileStream> file = std::move(docs_->pdfFile);
  // Both halves leave the shared record together, so a later SaveToPDF finds no document and fails
  // with a reason.
  std::unique_ptr<TPdfDocument> doc = std::move(docs_->pdf);
  RunDocumentStep([&] {
    EndPdf(*doc, *file, params_);
    const bool flushed = file->Flush();
    file.reset();
    return flushed;
  });
  return true;
}

void TPictureIO::ClosePDFFile() {
  if (RunOnWorker([this] {
        if (!ClosePdfDocument()) FinishWork();
      }))
    return;
  ClosePdfDocument();
}

// Calls the private close steps directly, so no worker is started. Each has its own try block, so
// a PostScript file that fails to close does not keep the PDF file from being finished.
void TPictureIO::CloseMultiPageDocuments() noexcept {
  try {
    ClosePsDocument();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora: closing a PostScript document failed: %s\n", e.what());
  }
  try {
    ClosePdfDocument();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora: closing a PDF document failed: %s\n", e.what());
  }
}

// --- pages of TIFF files ------------------------------------------------------------

void TPictureIO::EditTiffFile(const std::string& fileName, TTiffPageEdit edit) {
  BeginOperation();
  AbortFileName = fileName;
  AdoptPlatformBitmap();
  Aborting = true;  // until the file is open
  // Inserting may start a new file, but replacing needs a page that is already there.
  const TMissingFile missing = edit == TTiffPageEdit::Insert ? TMissingFile::StartEmpty : TMissingFile::Refuse;
  try {
    std::string reason;
    const bool saved = EditFileThroughCopy(fileName, missing, [&](TIEStream& copy) {
      Aborting = false;
      TIEProgressRecord progress = MakeProgress();
      // A positive result alone is not enough: an abort during the write also makes the edit count
      // as failed.
      return WriteTiffPage(copy, *image_, progress, params_, edit) > 0 && !Aborting;
    }, &reason);
    if (!saved) Fail(reason.empty() ? "the page could not be written" : reason);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::InsertToFileTIFF(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { InsertToFileTIFF(fileName); })) return;
  EditTiffFile(fileName, TTiffPageEdit::Insert);
}

void TPictureIO::ReplaceInFileTIFF(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { ReplaceInFileTIFF(fileName); })) return;
  EditTiffFile(fileName, TTiffPageEdit::Replace);
}

}  // namespace velmora
