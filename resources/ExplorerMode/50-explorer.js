// Explorer-mode listing page: the folder tree on the left, the files of the active folder in a
// sortable table on the right. The page defines files ("f" + folder id: rows of [kind, cells...],
// kind 0 a subdirectory and 1 a file, or [notice]), folderIcon, fileIcon, yearPosition,
// monthPosition, dayPosition and shouldActivateKey.
(function () {
  'use strict';

  // Dates sort by year, month and day wherever the listing's date format puts them, then by time.
  function dateKey(text) {
    text = text.trim();
    if (yearPosition < 0 || monthPosition < 0 || dayPosition < 0) {
      return text;
    }
    var end = Math.max(yearPosition + 4, monthPosition + 2, dayPosition + 2);
    return text.substr(yearPosition, 4) + text.substr(monthPosition, 2) + text.substr(dayPosition, 2) +
      text.substring(end);
  }

  Tablesort.extend('date', function () {
    return false;
  }, function (a, b) {
    a = dateKey(a);
    b = dateKey(b);
    return a === b ? 0 : (a < b ? 1 : -1);
  });

  var sorter = null;

  function iconImage(base64) {
    return base64 ? '<img class="icon" alt="" src="data:image/png;base64,' + base64 + '">' : '';
  }

  function headerCellCount(table) {
    var head = table.tHead;
    return head && head.rows.length ? head.rows[head.rows.length - 1].cells.length : 1;
  }

  // Odd and even rows alternate in the order shown.
  function stripe(body) {
    var shown = 0;
    for (var i = 0; i < body.rows.length; i++) {
      var row = body.rows[i];
      if (row.getAttribute('data-sort-method') === 'none') {
        continue;
      }
      row.className = shown % 2 === 1 ? 'e' : '';
      shown++;
    }
  }

  function fillTable(key) {
    var table = document.getElementById('filetable');
    var body = table.tBodies[0];
    var rows = files['f' + key] || [];
    body.textContent = '';
    for (var i = 0; i < rows.length; i++) {
      var row = rows[i];
      var tr = body.insertRow(-1);
      if (typeof row[0] !== 'number') {
        var notice = tr.insertCell(-1);
        notice.className = 'notice';
        notice.colSpan = Math.max(1, headerCellCount(table));
        notice.textContent = String(row[0]);
        tr.setAttribute('data-sort-method', 'none');
        continue;
      }
      var icon = iconImage(row[0] === 0 ? folderIcon : fileIcon);
      if (row.length === 1) {
        tr.insertCell(-1).innerHTML = icon;
      }
      for (var c = 1; c < row.length; c++) {
        tr.insertCell(-1).innerHTML = (c === 1 ? icon : '') + row[c];
      }
    }
    stripe(body);
    if (sorter) {
      sorter.refresh();
    }
  }

  function makeSplitter() {
    var bar = document.getElementById('splitter');
    var treePane = document.getElementById('treepane');
    var tablePane = document.getElementById('tablepane');
    var main = document.getElementById('main');
    var dragging = false;
    bar.addEventListener('mousedown', function (event) {
      dragging = true;
      event.preventDefault();
    });
    document.addEventListener('mousemove', function (event) {
      if (!dragging) {
        return;
      }
      var box = main.getBoundingClientRect();
      var x = Math.min(Math.max(event.clientX - box.left, 40), box.width - 40);
      treePane.style.width = x + 'px';
      bar.style.left = x + 'px';
      tablePane.style.left = x + 'px';
    });
    document.addEventListener('mouseup', function () {
      dragging = false;
    });
  }

  $(function () {
    var table = document.getElementById('filetable');
    $('#tree').fancytree({
      debugLevel: 0,
      icon: folderIcon ? 'data:image/png;base64,' + folderIcon : true,
      keyboard: true,
      activate: function (event, data) {
        fillTable(data.node.key);
      }
    });
    var tree = $.ui.fancytree.getTree('#tree');
    if (table.tHead && table.tHead.rows.length) {
      sorter = new Tablesort(table);
      table.addEventListener('afterSort', function () {
        stripe(table.tBodies[0]);
      });
    }
    // Links to subdirectories inside the listing open the folder in the tree.
    table.addEventListener('click', function (event) {
      var link = event.target.closest ? event.target.closest('a') : null;
      var href = link ? link.getAttribute('href') : null;
      if (href && href.charAt(0) === '#') {
        event.preventDefault();
        tree.activateKey(href.substring(1));
      }
    });
    makeSplitter();
    // The page opens on the folder its address names (with links inside the listing), else on the first.
    var named = shouldActivateKey && location.hash.length > 1 ? tree.getNodeByKey(location.hash.substring(1)) : null;
    var start = named || tree.getFirstChild();
    if (start) {
      start.makeVisible({noAnimation: true});
      start.setActive();
      tree.$container.focus();
    }
  });
}());
