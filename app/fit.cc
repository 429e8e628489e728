#include "app/fit.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace {

// The message font at each height asked for so far, made when first needed and kept for the
// process (a dialog laid out again keeps its font as long as it lives).
HFONT SmallFont(LONG height) {
  struct Made {
    LONG height;
    HFONT font;
  };
  static Made made[8];
  static size_t count;
  for (size_t i = 0; i < count; ++i) {
    if (made[i].height == height) return made[i].font;
  }
  NONCLIENTMETRICSW ncm = {};
  ncm.cbSize = sizeof ncm;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) return nullptr;
  ncm.lfMessageFont.lfHeight = -height;
  ncm.lfMessageFont.lfWidth = 0;
  HFONT font = CreateFontIndirectW(&ncm.lfMessageFont);
  if (font && count < std::size(made)) made[count++] = {height, font};
  return font;
}

// The metrics of window w's font (the system font where it has none).
TEXTMETRICW FontMetrics(HWND w) {
  TEXTMETRICW tm = {};
  HDC dc = GetDC(w);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0)));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  return tm;
}

std::wstring Wide(std::string_view s) {
  std::wstring w;
  Utf8ToUtf16(s, Utf16Mode::kLenient, &w);
  return w;
}

}  // namespace

bool WorkArea(HWND w, RECT* work) {
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi)) return false;
  *work = mi.rcWork;
  return true;
}

void FitDialogToWorkArea(HWND db, LONG spare_h) {
  RECT box, client, work;
  if (!GetWindowRect(db, &box) || !GetClientRect(db, &client) || !WorkArea(db, &work) ||
      client.right <= 0 || client.bottom <= spare_h) {
    return;
  }
  // The frame and caption keep their size; the client area is what is scaled.
  const LONG frame_w = box.right - box.left - client.right;
  const LONG frame_h = box.bottom - box.top - client.bottom;
  const double least_h = static_cast<double>(client.bottom - spare_h);
  const double f =
      std::min({1.0, static_cast<double>(work.right - work.left - frame_w) / client.right,
                static_cast<double>(work.bottom - work.top - frame_h) / least_h});
  if (f >= 1.0) return;
  const auto scaled = [f](LONG v) { return static_cast<int>(v * f); };
  const TEXTMETRICW tm = FontMetrics(db);
  HFONT font = SmallFont(std::max(8, scaled(tm.tmHeight - tm.tmInternalLeading)));
  for (HWND c = GetWindow(db, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, db, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(c, scaled(r.left), scaled(r.top), scaled(r.right - r.left), scaled(r.bottom - r.top),
               FALSE);
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font) SendMessageW(db, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowPos(db, nullptr, 0, 0, scaled(client.right) + frame_w, scaled(client.bottom) + frame_h,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(db, nullptr, TRUE);
}

void KeepOnWorkArea(HWND w) {
  RECT box, work;
  if (!GetWindowRect(w, &box) || !WorkArea(w, &work)) return;
  const LONG dx = std::max(work.left - box.left, std::min(0L, work.right - box.right));
  const LONG dy = std::max(work.top - box.top, std::min(0L, work.bottom - box.bottom));
  if (dx != 0 || dy != 0) {
    SetWindowPos(w, nullptr, box.left + dx, box.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CentreOnOwner(HWND w) {
  RECT box, over;
  const HWND owner = GetWindow(w, GW_OWNER);
  if (!GetWindowRect(w, &box)) return;
  if (!(owner && GetWindowRect(owner, &over)) && !WorkArea(w, &over)) return;
  const LONG x = over.left + (over.right - over.left - (box.right - box.left)) / 2;
  const LONG y = over.top + (over.bottom - over.top - (box.bottom - box.top)) / 2;
  SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  KeepOnWorkArea(w);
}

std::wstring WrapToControl(HWND c, const std::string& text) {
  RECT r;
  const std::wstring all = Wide(text);
  if (!GetClientRect(c, &r) || r.right <= 2) return all;
  const int width = r.right - 2;  // a pixel's room either side for the control's own rounding
  HDC dc = GetDC(c);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(c, WM_GETFONT, 0, 0)));
  const auto extent = [dc](std::wstring_view s) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
  };
  // The longest start of s that fits a line, cut after its last separator where one lies in the
  // second half of it; never between the halves of a surrogate pair; at least one character.
  const auto piece = [&](std::wstring_view s) {
    INT fit = 0;
    SIZE size = {};
    GetTextExtentExPointW(dc, s.data(), static_cast<int>(s.size()), width, &fit, nullptr, &size);
    size_t n = std::clamp<size_t>(static_cast<size_t>(fit), 1, s.size());
    if (n < s.size() && n > 1 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    if (n == s.size()) return n;
    const size_t cut = s.substr(0, n).find_last_of(L"\\/");
    return cut != std::wstring_view::npos && (cut + 1) * 2 >= n ? cut + 1 : n;
  };
  // Every line laid out here, so that the control breaks none itself: words as they fit, a word
  // wider than a line in pieces of their own.  A line that ends between words keeps the blank
  // before its line end, so that the lines joined are the text.
  std::wstring out, line;
  const auto end_line = [&](bool between_words) {
    out += line;
    if (between_words) out += L' ';
    out += L'\n';
    line.clear();
  };
  for (size_t at = 0; at <= all.size();) {
    const size_t para_end = std::min(all.find(L'\n', at), all.size());
    for (size_t w = at; w < para_end;) {
      const size_t word_end = std::min(all.find(L' ', w), para_end);
      std::wstring_view word(all.data() + w, word_end - w);
      bool first = true;
      while (!word.empty()) {
        const size_t n = extent(word) <= width ? word.size() : piece(word);
        const std::wstring_view part = word.substr(0, n);
        const std::wstring joined =
            line + (line.empty() || !first ? L"" : L" ") + std::wstring(part);
        if (!line.empty() && (!first || extent(joined) > width)) {
          end_line(first);
          line = part;
        } else {
          line = joined;
        }
        word.remove_prefix(n);
        first = false;
      }
      w = word_end + 1;
    }
    out += line;
    line.clear();
    if (para_end == all.size()) break;
    out += L'\n';
    at = para_end + 1;
  }
  SelectObject(dc, old);
  ReleaseDC(c, dc);
  return out;
}
