#include "app/pane.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace {

// The part of the side view's picture the pane shows (its units): the diver, with room for his legs
// and fins at the angles of the usual kicks; the SVG's title, counter and caption left off.
// The side view and the view from above beside it, as the preview picture places them.
constexpr double kViewLeft = 20, kViewTop = 30, kViewRight = kPreviewWidth - 10, kViewBottom = 380;

// How often the pane looks at the clock (ms): a little more often than 30 frames a second.
constexpr UINT kTickMs = 33;
constexpr UINT_PTR kTimerId = 1;

struct PaneState {
  SwimSettings shown;      // the settings played
  MotionSettings motion;   // and their motion settings
  std::wstring in_effect;  // the caption's second line
  SideViewPlay play;       // their keys, worked out once
  ULONGLONG start = 0;     // when frame 0 was played last (ms)
  int64_t painted = -1;    // the frame on the screen
  HDC buffer = nullptr;    // the off-screen picture, the pane's size
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  SIZE size = {0, 0};
};

PaneState* StateOf(HWND pane) {
  return reinterpret_cast<PaneState*>(GetWindowLongPtrW(pane, GWLP_USERDATA));
}

bool Same(const SwimSettings& a, const SwimSettings& b) {
  return a.ncycles == b.ncycles && a.wavelength == b.wavelength && a.startomit == b.startomit &&
         a.endomit == b.endomit && a.upleg == b.upleg && a.downleg == b.downleg &&
         a.bendfin == b.bendfin;
}

// The frame the loop is at now.
int64_t FrameNow(const PaneState& p) {
  const ULONGLONG ms = GetTickCount64() - p.start;
  const int64_t frames = p.play.span.last + 1;
  return static_cast<int64_t>(ms * kPreviewFps / 1000 % static_cast<ULONGLONG>(frames));
}

COLORREF Colour(Shade s) { return RGB((s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF); }

void FreeBuffer(PaneState* p) {
  if (!p->buffer) return;
  SelectObject(p->buffer, p->old_bitmap);
  DeleteObject(p->bitmap);
  DeleteDC(p->buffer);
  p->buffer = nullptr;
  p->bitmap = nullptr;
}

// The off-screen picture for a pane of size w x h, made anew when the size changed.
HDC Buffer(PaneState* p, HDC screen, int w, int h) {
  if (p->buffer && p->size.cx == w && p->size.cy == h) return p->buffer;
  FreeBuffer(p);
  p->buffer = CreateCompatibleDC(screen);
  p->bitmap = CreateCompatibleBitmap(screen, w, h);
  if (!p->buffer || !p->bitmap) {
    if (p->bitmap) DeleteObject(p->bitmap);
    if (p->buffer) DeleteDC(p->buffer);
    p->buffer = nullptr;
    p->bitmap = nullptr;
    return nullptr;
  }
  p->old_bitmap = SelectObject(p->buffer, p->bitmap);
  p->size = {w, h};
  return p->buffer;
}

// The kick rate of the settings played, with what divers with fins kick, for the caption's line
// under the frame counter.
std::wstring RateText(const SwimSettings& s) {
  std::wstring rate;
  Utf8ToUtf16(
      KickRateText(s.wavelength) + " at 30 frames a second (divers with fins: about 0.5 to 0.7)",
      Utf16Mode::kLenient, &rate);
  return rate;
}

// The text above the diver: the frame counter and the animation's length.
std::wstring Caption(const SideViewPlay& play, int64_t f) {
  const PreviewSpan& span = play.span;
  if (!span.length) return L"no keyframes: he holds the rest pose";
  if (span.last == 0)
    return L"frame 0, shown still: the animation is " + std::to_wstring(*span.length) +
           (*span.length == 1 ? L" frame" : L" frames") + L" long";
  std::wstring text = L"frame " + std::to_wstring(f) + L" of 0\u2013" + std::to_wstring(span.last) +
                      L"   \u00b7   " + std::to_wstring(*span.length) + L" frames long";
  if (span.cut) text += L", its first " + std::to_wstring(kPreviewCycles) + L" cycles shown";
  return text;
}

LRESULT CALLBACK PaneProc(HWND pane, UINT m, WPARAM w, LPARAM l) {
  PaneState* p = StateOf(pane);
  switch (m) {
    case WM_NCCREATE: {
      PaneState* fresh = new (std::nothrow) PaneState;
      if (!fresh) return FALSE;
      fresh->play = SideViewKeys(fresh->shown);
      fresh->start = GetTickCount64();
      SetWindowLongPtrW(pane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(fresh));
      break;
    }
    case WM_CREATE:
      SetTimer(pane, kTimerId, kTickMs, nullptr);
      return 0;
    case WM_TIMER:
      if (p && w == kTimerId && p->play.span.last > 0 && FrameNow(*p) != p->painted)
        InvalidateRect(pane, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(pane, &ps);
      RECT r;
      GetClientRect(pane, &r);
      if (p && r.right > 0 && r.bottom > 0) {
        p->painted = p->play.span.last > 0 ? FrameNow(*p) : 0;
        if (HDC buffer = Buffer(p, dc, r.right, r.bottom)) {
          PaintSideView(buffer, r, p->play, p->painted, p->in_effect, RateText(p->shown));
          BitBlt(dc, 0, 0, r.right, r.bottom, buffer, 0, 0, SRCCOPY);
        } else {
          PaintSideView(dc, r, p->play, p->painted, p->in_effect,
                        RateText(p->shown));  // no buffer: straight on
        }
      }
      EndPaint(pane, &ps);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(pane, kTimerId);
      return 0;
    case WM_NCDESTROY:
      if (p) {
        FreeBuffer(p);
        delete p;
        SetWindowLongPtrW(pane, GWLP_USERDATA, 0);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(pane, m, w, l);
}

}  // namespace

bool RegisterPreviewPane(HINSTANCE instance) {
  WNDCLASSW wc = {};
  if (GetClassInfoW(instance, kPreviewPaneClass, &wc)) return true;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = PaneProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = nullptr;  // painted whole, never erased
  wc.lpszClassName = kPreviewPaneClass;
  return RegisterClassW(&wc) != 0;
}

void PreviewPaneShow(HWND pane, const SwimSettings& s, const MotionSettings& m,
                     const std::string& in_effect) {
  PaneState* p = StateOf(pane);
  if (!p) return;
  std::wstring note;
  Utf8ToUtf16(in_effect, Utf16Mode::kLenient, &note);
  if (note != p->in_effect) {
    p->in_effect = note;
    InvalidateRect(pane, nullptr, FALSE);
  }
  if (Same(p->shown, s) && p->motion == m) return;
  p->shown = s;
  p->motion = m;
  p->play = SideViewKeys(s, m);
  p->start = GetTickCount64();  // the new kick from its first frame
  InvalidateRect(pane, nullptr, FALSE);
}

bool HighContrastOn() {
  HIGHCONTRASTW hc = {};
  hc.cbSize = sizeof hc;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
         (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

void PaintSideView(HDC dc, const RECT& rect, const SideViewPlay& play, int64_t f,
                   const std::wstring& in_effect, const std::wstring& rate) {
  const bool contrast = HighContrastOn();
  // The figure's own shades, or, in a high-contrast scheme, the window text's colour on the
  // window's, outlines in the window's.
  const auto shown = [contrast](Shade s) {
    return contrast ? GetSysColor(COLOR_WINDOWTEXT) : Colour(s);
  };
  const auto outline = [contrast](Shade s) {
    return contrast ? GetSysColor(COLOR_WINDOW) : Colour(s);
  };
  FillRect(
      dc, &rect,
      contrast ? GetSysColorBrush(COLOR_WINDOW) : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // The caption's line, then the figure scaled to the room below it, centred.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, contrast ? GetSysColor(COLOR_WINDOWTEXT) : RGB(0x22, 0x22, 0x22));
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  int line = static_cast<int>(tm.tmHeight) + 4;
  const std::wstring caption = Caption(play, f);
  TextOutW(dc, rect.left + 6, rect.top + 3, caption.c_str(), static_cast<int>(caption.size()));
  if (!rate.empty()) {
    TextOutW(dc, rect.left + 6, rect.top + line + 1, rate.c_str(), static_cast<int>(rate.size()));
    line += static_cast<int>(tm.tmHeight) + 2;
  }
  if (!in_effect.empty()) {
    TextOutW(dc, rect.left + 6, rect.top + line + 1, in_effect.c_str(),
             static_cast<int>(in_effect.size()));
    line += static_cast<int>(tm.tmHeight) + 2;
  }
  const double room_h = std::max(1, h - line);
  const double k = std::min(w / (kViewRight - kViewLeft), room_h / (kViewBottom - kViewTop));
  const double ox = rect.left + (w - k * (kViewRight - kViewLeft)) / 2 - k * kViewLeft;
  const double oy = rect.top + line + (room_h - k * (kViewBottom - kViewTop)) / 2 - k * kViewTop;
  auto at = [&](const ViewPoint& v) {
    return POINT{static_cast<LONG>(std::lround(ox + k * v.x)),
                 static_cast<LONG>(std::lround(oy + k * v.y))};
  };
  const int saved = SaveDC(dc);
  SelectObject(dc, GetStockObject(NULL_PEN));
  std::vector<POINT> pts;
  const SideViewPose pose = SideViewPoseAt(play, f);
  std::vector<ViewShape> shapes = SideViewShapes(pose, play.arms);
  for (ViewShape& s : TopViewShapes(pose, play.arms)) shapes.push_back(std::move(s));
  for (const ViewShape& s : shapes) {
    pts.clear();
    for (const ViewPoint& v : s.points) pts.push_back(at(v));
    const int n = static_cast<int>(pts.size());
    if (s.kind == ShapeKind::kPolyline) {
      const LOGBRUSH lb = {BS_SOLID, shown(s.shade), 0};
      const DWORD width = static_cast<DWORD>(std::max(1L, std::lround(k * s.size)));
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, width, &lb,
                              0, nullptr);
      HGDIOBJ old = SelectObject(dc, pen);
      Polyline(dc, pts.data(), n);
      SelectObject(dc, old);
      DeleteObject(pen);
      continue;
    }
    HBRUSH brush = CreateSolidBrush(shown(s.shade));
    HPEN pen = nullptr;
    if (s.kind == ShapeKind::kPolygon && s.outline_width > 0)
      pen = CreatePen(PS_SOLID, std::max(1, static_cast<int>(std::lround(k * s.outline_width))),
                      outline(s.outline));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
    if (s.kind == ShapeKind::kPolygon) {
      Polygon(dc, pts.data(), n);
    } else {
      const int r = std::max(1, static_cast<int>(std::lround(k * s.size)));
      Ellipse(dc, pts[0].x - r, pts[0].y - r, pts[0].x + r + 1, pts[0].y + r + 1);
    }
    if (pen) {
      SelectObject(dc, old_pen);
      DeleteObject(pen);
    }
    SelectObject(dc, old_brush);
    DeleteObject(brush);
  }
  RestoreDC(dc, saved);
}
