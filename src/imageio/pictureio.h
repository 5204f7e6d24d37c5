// TPictureIO: the input/output component. It owns (or borrows from an attached view)
// one raster and one parameters record, keeps the process-wide format table, detects
// formats by content, dispatches to the codecs and reports progress and failure.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imageio/codec_api.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ieprogress.h"
#include "imageio/ioparams.h"
#include "imageio/view_link.h"

namespace velmora {

class TIENewFile;
class TIEPlatformBitmap;
class TVideoFile;
struct TIOThreadList;
struct TPsDocument;
struct TPdfDocument;
enum class TTiffPageEdit;

// File type codes, one per row of formats.def.
enum : int {
#define VELMORA_FORMAT(Id, Type, ...) io##Id = Type,
#include "imageio/formats.def"
#undef VELMORA_FORMAT
};

// One row of the process-wide format table.
struct TIEFileFormatInfo {
  int FileType = 0;
  std::string FullName;    // description, at most 80 characters
  std::string Extensions;  // upper case, ";"-separated, no dots, at most 80 characters
  uint16_t DialogPage = 0;
  TIEFormatReader ReadFunction = nullptr;   // registered rows only; built-in rows reach
                                            // their codecs through formats.def
  TIEFormatWriter WriteFunction = nullptr;
  TIEFormatTest TryFunction = nullptr;
  // Built-in rows say which formats can be read and written; registered rows carry
  // their real operations in the three fields above.
  bool CanRead = false;
  bool CanWrite = false;
};

// Format table operations (process-wide).
void RegisterFileFormat(const TIEFileFormatInfo& record);
const TIEFileFormatInfo* FindFormatByType(int fileType);
const TIEFileFormatInfo* FindFormatByExtension(const std::string& extension);  // no dot
std::string FormatExtension(int fileType, int n);
int FormatExtensionCount(int fileType);
const std::vector<TIEFileFormatInfo>& FileFormats();
// Sets the GIF row's read and write flags from the presence of the GIF LZW hooks.
void RefreshFormatTable();

class TPictureIO : public TIEParamsOwner {
 public:
  TPictureIO();
  ~TPictureIO() override;
  TPictureIO(const TPictureIO&) = delete;
  TPictureIO& operator=(const TPictureIO&) = delete;

  TIEBitmap& Bitmap() { return *image_; }
  TIOParamsVals& Params() { return params_; }
  const TIOParamsVals& Params() const { return params_; }

  void AttachView(TIEViewLink* view);  // null detaches
  TIEViewLink* AttachedView() const { return view_; }
  void AttachPlatformBitmap(TIEPlatformBitmap* bitmap);  // adopted before every operation

  // --- generic entry points ---
  void LoadFromFile(const std::string& fileName);
  void LoadFromFileFormat(const std::string& fileName, int fileType);
  void LoadFromStream(TIEStream& stream);
  void LoadFromStreamFormat(TIEStream& stream, int fileType);
  void SaveToFile(const std::string& fileName);
  void SaveToStream(TIEStream& stream, int fileType);
  void ParamsFromFile(const std::string& fileName);
  void ParamsFromFileFormat(const std::string& fileName, int fileType);
  void ParamsFromStream(TIEStream& stream);
  void ParamsFromStreamFormat(TIEStream& stream, int fileType);
  // Handed to a worker (AsyncMode), detection returns -1 and its finish step marks the end.
  int DetectFileFormat(const std::string& fileName, bool checkExtension);
  int DetectStreamFormat(TIEStream& stream);
  bool IsKnownExtension(const std::string& fileName) const;

  // --- per-format entry points ---
  void LoadFromFileTIFF(const std::string& f);   void LoadFromStreamTIFF(TIEStream& s);
  void SaveToFileTIFF(const std::string& f);     void SaveToStreamTIFF(TIEStream& s);
  void LoadFromFileGIF(const std::string& f);    void LoadFromStreamGIF(TIEStream& s);
  void SaveToFileGIF(const std::string& f);      void SaveToStreamGIF(TIEStream& s);
  void LoadFromFileJpeg(const std::string& f);   void LoadFromStreamJpeg(TIEStream& s);
  void SaveToFileJpeg(const std::string& f);     void SaveToStreamJpeg(TIEStream& s);
  void LoadFromFilePCX(const std::string& f);    void LoadFromStreamPCX(TIEStream& s);
  void SaveToFilePCX(const std::string& f);      void SaveToStreamPCX(TIEStream& s);
  void LoadFromFileBMP(const std::string& f);    void LoadFromStreamBMP(TIEStream& s);
  void SaveToFileBMP(const std::string& f);      void SaveToStreamBMP(TIEStream& s);
  void LoadFromFileICO(const std::string& f);    void LoadFromStreamICO(TIEStream& s);
  void SaveToFileICO(const std::string& f);      void SaveToStreamICO(TIEStream& s);
  void LoadFromFileCUR(const std::string& f);    void LoadFromStreamCUR(TIEStream& s);
  void LoadFromFilePNG(const std::string& f);    void LoadFromStreamPNG(TIEStream& s);
  void SaveToFilePNG(const std::string& f);      void SaveToStreamPNG(TIEStream& s);
  void LoadFromFileTGA(const std::string& f);    void LoadFromStreamTGA(TIEStream& s);
  void SaveToFileTGA(const std::string& f);      void SaveToStreamTGA(TIEStream& s);
  void LoadFromFilePXM(const std::string& f);    void LoadFromStreamPXM(TIEStream& s);
  void SaveToFilePXM(const std::string& f);      void SaveToStreamPXM(TIEStream& s);
  void LoadFromFileJ2K(const std::string& f);    void LoadFromStreamJ2K(TIEStream& s);
  void SaveToFileJ2K(const std::string& f);      void SaveToStreamJ2K(TIEStream& s);
  void LoadFromFileJP2(const std::string& f);    void LoadFromStreamJP2(TIEStream& s);
  void SaveToFileJP2(const std::string& f);      void SaveToStreamJP2(TIEStream& s);
  void LoadFromFileWBMP(const std::string& f);   void LoadFromStreamWBMP(TIEStream& s);
  void SaveToFileWBMP(const std::string& f);     void SaveToStreamWBMP(TIEStream& s);
  void SaveToFilePS(const std::string& f);       void SaveToStreamPS(TIEStream& s);
  void SaveToFilePDF(const std::string& f);      void SaveToStreamPDF(TIEStream& s);

  // --- multi-page PostScript and PDF documents ---
  // Create starts a document file (closing one that is open), SaveTo adds the current
  // picture as the next page, Close finishes the document. Destroying the component
  // closes an open document.
  void CreatePSFile(const std::string& fileName);
  void SaveToPS();
  void ClosePSFile();
  void CreatePDFFile(const std::string& fileName);
  void SaveToPDF();
  void ClosePDFFile();

  // --- pages of multi-page TIFF files ---
  // The picture becomes page Params().TiffImageIndex of a little-endian TIFF file. Insert
  // puts it before the page that had that index (after the last page when the index is
  // at or past the page count; a missing file is created); Replace takes the place of
  // that page, which must exist. The other pages stay byte for byte. The file is
  // rewritten through a copy beside it, so a failure leaves it as it was.
  void InsertToFileTIFF(const std::string& fileName);
  void ReplaceInFileTIFF(const std::string& fileName);

  // --- HTTP download, video frames, metafiles ---
  // Downloads the address over HTTP and reads the answer by its content.
  void LoadFromUrl(const std::string& url);
  // Returns the frame count (0 on failure, -1 when the call went to a worker thread).
  int OpenVideoFile(const std::string& fileName);
  void LoadVideoFrame(int index);
  // On a worker it ends with the finish step; on the caller's thread it only closes.
  void CloseVideoFile();
  // Width or height -1: from the metafile's natural size (keeping its aspect).
  void ImportMetafile(const std::string& fileName, int width, int height, bool withAlpha);

  // --- state ---
  bool Aborting = false;
  // Why the last operation failed, when Aborting is set: the first failing step's text,
  // e.g. "row 37: run-length data ends early"; AbortFileName is the file it worked on.
  std::string AbortReason;
  std::string AbortFileName;
  // With an attached view, operations called outside a worker run on a worker thread.
  bool AsyncMode = false;
  std::string ProxyAddress;
  std::string ProxyUser;
  std::string ProxyPassword;
  bool StreamHeaders = false;
  bool AutoAdjustDPI = false;
  bool FilteredAdjustDPI = false;
  bool NativePixelFormat = false;
  // The background colour (0x00BBGGRR): metafiles are drawn on it and GIF and PNG
  // backgrounds set it. Assigning it also sets the attached view's background.
  class TBackground {
   public:
    explicit TBackground(TPictureIO& owner) : owner_(owner) {}
    TBackground& operator=(TColor color);
    TBackground& operator=(const TBackground& other) { return *this = TColor(other); }
    operator TColor() const { return value_; }
    // Only the component's own copy, for a view that already shows the colour.
    void Keep(TColor color) { value_ = color; }

   private:
    TPictureIO& owner_;
    TColor value_ = 0;
  };
  TBackground Background{*this};
  TIEBWConversion BlackWhiteRule = ieBwThreshold;
  TIEProgressEvent OnProgress;
  std::function<void(void* sender)> OnFinishWork;

  // --- settings of the save-options, scanning and print-preview dialogs ---
  // The component only keeps them; the dialogs read them from the component they work for.
  enum class TMsgLanguage { System, English, Russian, Bulgarian };
  enum : unsigned { kIoppDefaultLockPreview = 1u << 0, kIoppApplyButton = 1u << 1 };
  enum class TDialogsMeasureUnit { Inches, Centimetres, SelectableInches, SelectableCentimetres };
  struct TDialogFont {
    std::string Family;  // empty: the dialog's own font
    int PointSize = 0;   // 0: the dialog's own size
  };
  // Language of the dialogs' texts; System follows the program's language.
  TMsgLanguage MsgLanguage = TMsgLanguage::System;
  // kIopp... bits: the preview starts locked to the original; the dialog has an Apply button.
  unsigned PreviewsParams = 0;
  // Font of the preview dialogs.
  TDialogFont PreviewFont;
  // Unit of the lengths the print and page dialogs show; the Selectable ones let the user change it.
  TDialogsMeasureUnit DialogsMeasureUnit = TDialogsMeasureUnit::Inches;
  // The save-options dialog shows only each format's usual options.
  bool SimplifiedParamsDialogs = false;
  // Called with the preview dialog (a toolkit window) once it is built, before it shows.
  std::function<void(void* sender, void* dialog)> OnIOPreview;
  // Called with each page a scan delivers; leaving `handled` false keeps it as the picture.
  std::function<void(void* sender, TIEBitmap& page, bool& handled)> OnAcquireBitmap;
  // Called before the preview dialog runs; setting `handled` skips the dialog.
  std::function<void(void* sender, bool& handled)> OnDoPreviews;

  // TIEParamsOwner
  bool AttachedBitmapSize(int& width, int& height) const override;
  bool AttachedViewDpi(int& dpiX, int& dpiY) const override;

 private:
  // Shared paths of the per-format operations.
  void LoadFileByType(const std::string& fileName, int fileType);
  void LoadStreamByType(TIEStream& stream, int fileType);
  void SaveFileByType(const std::string& fileName, int fileType);
  void SaveStreamByType(TIEStream& stream, int fileType);
  void FinishWork();
  TIEProgressRecord MakeProgress();
  void CloseMultiPageDocuments() noexcept;
  // Close the open document, if any (true when there was one), on the calling thread.
  bool ClosePsDocument();
  bool ClosePdfDocument();
  struct TMultiPageDocs;
  TMultiPageDocs& Docs();
  void ConvertForDocument();
  void EditTiffFile(const std::string& fileName, TTiffPageEdit edit);
  template <typename Step>
  void RunDocumentStep(Step&& step);
  // The generic path: registered formats, and names without a reader.
  void LoadFileByRow(const std::string& fileName, const TIEFormatRow* row);
  // Runs `read` (a load by the name's type); when it fails, reads by the content's type.
  void ReadTrustingContent(const std::string& fileName, int nameType, const std::function<void()>& read);
  void LoadStreamByRow(TIEStream& stream, const TIEFormatRow* row);
  void SaveFileByRow(const std::string& fileName, const TIEFormatRow* row);
  void SaveStreamByRow(TIEStream& stream, const TIEFormatRow* row);
  void ReadTyped(TIEStream& stream, int fileType, bool streamRules);
  void WriteTyped(TIEStream& stream, int fileType, bool streamRules);
  bool RunReader(const TIEFormatRow& row, TIEStream& stream, int64_t dataSize);
  bool ReadParamsOnly(TIEStream& stream, int fileType, bool streamRules);
  bool EnterStreamBlock(TIEStream& stream, const TIEFormatRow& row, int64_t* dataSize, int64_t* endAfter);
  void AdoptPlatformBitmap();
  void ApplyDefaultDpi();
  void AdjustDpi();
  void ConvertForWriter(const TIEFormatRow& row);
  void SetBackground(TColor color);
  void UpdateAfterRead();
  // Aborting cleared and the last reason forgotten, at the start of an operation.
  void BeginOperation();
  // Puts a saved file in place unless the save failed (then no file is left).
  void CommitUnlessAborting(TIENewFile& file);
  // Aborting set; the reason is kept unless an earlier step gave one.
  void Fail(const std::string& reason);
  // Fail, then the finish step.
  void Unavailable(const std::string& reason);
  // The text of an exception, for the failure reason.
  static std::string ExceptionText(std::exception_ptr error);
  // Worker threads: true when the call was handed to a new worker.
  bool RunOnWorker(std::function<void()> operation);
  bool InWorkerThread() const;
  void WaitForWorkers() noexcept;
  int OpenVideo(const std::string& fileName);
  void CloseVideo();
  void ReadVideoFrame(int index);
  void RenderMetafile(const std::string& fileName, int width, int height, bool withAlpha);

  std::shared_ptr<TMultiPageDocs> docs_;  // shared_ptr: complete only in pictureio_documents.cpp
  std::shared_ptr<TVideoFile> video_;
  // Shared with the workers, so its lock outlives a component a worker still unlocks.
  std::shared_ptr<TIOThreadList> threads_;
  std::unique_ptr<TIEBitmap> ownImage_;
  TIEBitmap* image_ = nullptr;
  TIOParamsVals params_;
  TIEViewLink* view_ = nullptr;
  TIEPlatformBitmap* platformBitmap_ = nullptr;
};

}  // namespace velmora
