// 完整的简体中文词典：自身条目与各部分模块合并而成。
import type { Dictionary } from "../i18n";
import { mergeFullDictionary, type DictionaryPartModules } from "./dictionary_parts";

const ownZh: Dictionary = {
  "editor.exit.confirmBody": "此文档有未保存的更改。仍要关闭吗？",

  "release.installing": "正在安装更新…",
  "release.restartReady": "重新启动以完成更新",
  "release.downloading": "有可用更新，正在下载…",
  "release.restart": "重新启动",
  "release.dismiss": "忽略",
  "release.closeProjects": "请先关闭打开的项目，再重新启动以完成更新。",
  "release.installFailed": "无法安装更新，请重试。",
};

const parts: DictionaryPartModules = import.meta.glob<{ default: Dictionary }>("./*-zh.ts", { eager: true });

export default mergeFullDictionary(ownZh, parts, "zh");
