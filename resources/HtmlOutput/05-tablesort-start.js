// Makes every listing table sortable by a click on its column names.
document.addEventListener('DOMContentLoaded', function () {
  var tables = document.querySelectorAll('table.ambrelontable');
  for (var i = 0; i < tables.length; i++) {
    new Tablesort(tables[i]);
  }
});
