// If the interface has not replaced the splash after 5 s, offer a reload.
setTimeout(function () {
  var splash = document.querySelector(".boot-splash");
  if (!splash || splash.dataset.slow) return;
  splash.dataset.slow = "1";
  var hint = document.createElement("button");
  hint.className = "boot-splash-hint";
  hint.textContent = "加载较慢？点击重新加载";
  hint.onclick = function () {
    location.reload();
  };
  splash.appendChild(hint);
}, 5000);
