#pragma once
// What the browser box itself says, apart from the pages: its find bar and its notice of a
// download. In the program's language, beside one another, so that they read as one voice.

namespace tembrix::browser {

struct BoxTexts {
  // The find bar.
  const char* findPlaceholder;
  const char* findPrevious;
  const char* findNext;
  const char* findClose;
  const char* findPreviousTip;
  const char* findNextTip;
  const char* findCloseTip;
  const char* matchCount;  // printf: the number of matches
  const char* noMatch;
  // The notice of a download; printf: the file's full path, or the name it was to have.
  const char* downloadSaved;
  const char* downloadFailed;
  const char* noticeTip;
};

inline constexpr BoxTexts kBoxTexts{
    .findPlaceholder = "在网页中查找",
    .findPrevious = "上一个",
    .findNext = "下一个",
    .findClose = "关闭",
    .findPreviousTip = "上一个匹配 (Shift+F3)",
    .findNextTip = "下一个匹配 (F3)",
    .findCloseTip = "关闭查找栏 (Esc)",
    .matchCount = "共 %u 处",
    .noMatch = "无匹配",
    .downloadSaved = "已下载到 %s",
    .downloadFailed = "下载失败：%s",
    .noticeTip = "点击关闭",
};

}  // namespace tembrix::browser
