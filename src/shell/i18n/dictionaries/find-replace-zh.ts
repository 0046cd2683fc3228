// Find and replace over the page's text layers.
import type { Dictionary } from "../i18n";

const findReplaceZh: Dictionary = {
  "editor.find.title": "查找和替换",
  "editor.find.query": "查找",
  "editor.find.replacement": "替换为",
  "editor.find.matchCase": "区分大小写",
  "editor.find.wholeWord": "全字匹配",
  "editor.find.previous": "上一个匹配",
  "editor.find.next": "下一个匹配",
  "editor.find.replace": "替换",
  "editor.find.replaceAll": "全部替换",
  "editor.find.counter": "{current} / {total}",
  "editor.find.none": "无结果",
  "editor.find.close": "关闭",
};

export default findReplaceZh;
